-- The database role of the practice's workstations: orivex_desktop may run every statement the
-- Campaign Manager and the UDA Tracker send, and nothing else. It reads what they read; it
-- writes only new campaigns with their mailings, a campaign's deleted mark, and new or edited
-- document templates. It creates, alters and drops nothing, and it cannot log in as or become
-- anyone else.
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
revoke all on all tables in schema public from orivex_desktop;
revoke all on all sequences in schema public from orivex_desktop;
revoke all on schema public from orivex_desktop;
do $$
begin
    execute format('revoke all on database %I from orivex_desktop', current_database());
    execute format('grant connect on database %I to orivex_desktop', current_database());
    -- Every role may make temporary tables unless the database says otherwise; the practice
    -- system's own role is the superuser and keeps it.
    execute format('revoke temporary on database %I from public', current_database());
end
$$;
-- PostgreSQL 15 and later already keep others from creating objects in schema public; older
-- servers let every role do so.
revoke create on schema public from public;
grant usage on schema public to orivex_desktop;

-- Read by the Campaign Manager (practices, campaigns and their results, mailing lists,
-- patients and their preferences, documents and merge fields).
grant select on practice, patient, patient_preferences, report_run, documents, documents_media_link,
    document_fields, document_store, marketing_campaigns, marketing_mailings to orivex_desktop;
-- Read by the UDA Tracker (contracts and targets, performers, claims and their schedules, bands).
grant select on staff, staff_config, nhs_fp17_detail, nhs_fp17, nhs_fp17_schedule, nhs_uda
    to orivex_desktop;

-- Written by the Campaign Manager, column by column as its statements name them.
grant insert (campaign_type, campaign_name, campaign_date, report_run_id, campaign_rpr, sms_doc, email_doc,
    email_subject, email_attachments, postal_doc, message_count, practice_id) on marketing_campaigns
    to orivex_desktop;
grant update (campaign_deleted) on marketing_campaigns to orivex_desktop;
grant insert (campaign_id, patient_id, mailing_method) on marketing_mailings to orivex_desktop;
grant insert (doc_type, doc_text, doc_name, staff_id, doc_lang, doc_remote, doc_category) on documents
    to orivex_desktop;
grant update (doc_text) on documents to orivex_desktop;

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
