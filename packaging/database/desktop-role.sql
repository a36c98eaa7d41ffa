-- The database role of the practice's workstations: orivex_desktop may run every statement the
-- Campaign Manager and the UDA Tracker send, and nothing else. It reads what they read, column
-- by column where the statements name their columns; it writes only new campaigns with their
-- mailings, a campaign's deleted mark, and new or edited document templates. It creates, alters
-- and drops nothing, and it cannot log in as or become anyone else.
--
-- Run it once as the database's superuser, in the practice database, then give the role a
-- password:
--   sudo -u postgres psql -d orivex -v ON_ERROR_STOP=1 -f /usr/share/orivex/desktop-role.sql
--   sudo -u postgres psql -d orivex -c '\password orivex_desktop'
-- Running it again (after an upgrade of the suite) sets the same rights afresh.

begin;

do $$
begin
    if not exists (select from pg_roles where rolname = 'orivex_desktop') then
        create role orivex_desktop login;
    end if;
end
$$;

-- The attributes made explicit, so that a role made earlier by hand is brought into line too.
alter role orivex_desktop login nosuperuser nocreatedb nocreaterole noreplication nobypassrls
    noinherit;

-- Rights it may have been given before are taken back, so that it holds exactly what follows.
-- Taking back a table's rights takes back its columns' rights too.
revoke all on all tables in schema public from orivex_desktop;
revoke all on all sequences in schema public from orivex_desktop;
revoke all on schema public from orivex_desktop;
-- A role that is a member of another may SET ROLE to it whatever its own attributes say, so it
-- is made a member of none (the per-person roles that are members of orivex_desktop stay).
do $$
declare
    membership record;
begin
    for membership in select roleid::regrole as role, grantor::regrole as grantor from pg_auth_members
                      where member = 'orivex_desktop'::regrole loop
        execute format('revoke %s from orivex_desktop granted by %s', membership.role, membership.grantor);
    end loop;
end
$$;
do $$
begin
    execute format('revoke all on database %I from orivex_desktop', current_database());
    execute format('grant connect on database %I to orivex_desktop', current_database());
    -- Every role may make temporary tables unless the database says otherwise; the practice
    -- system's own role is the superuser or the database's owner and keeps it.
    execute format('revoke temporary on database %I from public', current_database());
end
$$;
-- PostgreSQL 15 and later already keep others from creating objects in schema public; older
-- servers let every role do so.
revoke create on schema public from public;
grant usage on schema public to orivex_desktop;

-- Read whole, because the statements read them with "*" (the practice and campaign lists, a
-- campaign, the mailing lists, a document template with its text, the merge fields, and the
-- recipients' patients): a column grant would make those statements fail the day the practice
-- system adds a column.
grant select on practice, patient, report_run, documents, document_fields, marketing_campaigns
    to orivex_desktop;
-- Read column by column, as the statements name them.
grant select (patient_id, pref_key, pref_value) on patient_preferences to orivex_desktop;
grant select (doc_id, doc_media) on documents_media_link to orivex_desktop;
grant select (doc_id) on document_store to orivex_desktop;
grant select (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate, mailing_adate,
    mailing_document, target) on marketing_mailings to orivex_desktop;
-- The UDA Tracker: contracts and targets, performers, claims and their schedules, bands.
grant select (staff_id, configname, configvalue) on staff_config to orivex_desktop;
grant select (staff_id, displayname) on staff to orivex_desktop;
grant select (fp17_id, practice_id, batch_id, date_submitted, patient_id) on nhs_fp17_detail to orivex_desktop;
grant select (fp17_id, practice_id, fp17_field, fp17_value) on nhs_fp17 to orivex_desktop;
grant select (fp17_id, practice_id, schedule_id, schedule, paid_udas) on nhs_fp17_schedule to orivex_desktop;
grant select (uda_id, uda_desc, uda_weight, date_from, date_to) on nhs_uda to orivex_desktop;

-- Written by the Campaign Manager, column by column as its statements name them.
grant insert (campaign_type, campaign_name, campaign_date, report_run_id, campaign_rpr, sms_doc, email_doc,
    email_subject, email_attachments, postal_doc, message_count, practice_id) on marketing_campaigns
    to orivex_desktop;
grant update (campaign_deleted) on marketing_campaigns to orivex_desktop;
grant insert (campaign_id, patient_id, mailing_method) on marketing_mailings to orivex_desktop;
grant insert (doc_type, doc_text, doc_name, staff_id, doc_lang, doc_remote, doc_category) on documents
    to orivex_desktop;
grant update (doc_text) on documents to orivex_desktop;
-- Rows are not narrowed: the role reads every configuration row of staff_config, every patient
-- of every practice, and may save the text of any template and mark any campaign deleted. A
-- row policy would change the practice system's own tables (and every other role's view of
-- them), and the rows hold no line the programs respect: every workstation works for every
-- practice in the database, chosen in the window, and edits whichever template the staff pick.

-- A key column that takes its value from a sequence of its own (serial) needs the sequence as
-- well; an identity column does not.
do $$
declare
    sequence_name text;
begin
    foreach sequence_name in array array[pg_get_serial_sequence('marketing_campaigns', 'campaign_id'),
                                         pg_get_serial_sequence('marketing_mailings', 'mailing_id'),
                                         pg_get_serial_sequence('documents', 'doc_id')] loop
        if sequence_name is not null and not exists (
                select from pg_depend
                where objid = sequence_name::regclass and deptype = 'i') then
            execute format('grant usage on sequence %s to orivex_desktop', sequence_name);
        end if;
    end loop;
end
$$;

commit;
