-- A small practice group for tests and demonstrations, loaded after schema.sql. Every value
-- is computed, never random, so that a test can rely on the counts below. Dates are fixed
-- around 11 December 2026, covering the financial years 2025-2026 and 2026-2027 in full up
-- to that day (claims start on 11 December 2024).
--
-- What a test can count on:
--   practices 1 "Riverside Dental Care" (patients 1001-1300), 2 "Hilltop Dental Practice"
--   (patients 2001-2100). Patients whose number is a multiple of 23 are inactive (I), of 97
--   deceased (D); patient 1005 has no title; every fiftieth (1050, 1100, ...) has no
--   preference at all.
--   preferences: for each key, ten consecutive patient numbers hold 4 sms, 3 email, 2 post
--   and 1 without a row; mailing list run_id 1 ("Recall due - December") is patients
--   1001-1010, so it counts 4/3/2/1 for every campaign type.
--   campaigns (campaign_id): see the list before the campaign rows.
--   template 7 ("Winter newsletter") has the images folder img_20261101_ab12, which the web
--   server's service script fills from practice-sim/webroot (one internal, one external image).
--   contracts A1234 (staff 101, 102, 103, 105), B5678 (103, 104), C9012 (201, 202); the
--   claims and the stories they tell are described before the claim rows;
--   staff 103 holds "A1234,B5678" in one value; staff 105 has no staff row; staff 107, a
--   locum without claims, holds "C9012 D3456" (a blank also separates contract numbers).

create temp table seed_names as
select array['James', 'Oliver', 'George', 'Harry', 'Jack', 'Thomas', 'William', 'Daniel', 'Mohammed', 'Samuel',
             'Joseph', 'David', 'Arthur', 'Noah', 'Leo', 'Oscar', 'Henry', 'Charlie', 'Alfie', 'Freddie'] as male,
       array['Olivia', 'Amelia', 'Isla', 'Ava', 'Emily', 'Sophia', 'Grace', 'Mia', 'Poppy', 'Ella',
             'Lily', 'Evie', 'Isabella', 'Charlotte', 'Jessica', 'Sophie', 'Mary', 'Chloe', 'Ruby', 'Zoë'] as female,
       array['Smith', 'Jones', 'Taylor', 'Brown', 'Williams', 'Wilson', 'Johnson', 'Davies', 'Robinson', 'Wright',
             'Thompson', 'Evans', 'Walker', 'White', 'Roberts', 'Green', 'Hall', 'Wood', 'Jackson', 'Clarke',
             'Patel', 'Khan', 'O''Brien', 'McDonald', 'de la Cruz', 'Ó Súilleabháin', 'van der Berg', 'Hughes',
             'Edwards', 'Lewis', 'Harris', 'Martin', 'Cooper', 'King', 'Lee', 'Ward', 'Morris', 'turner', 'Baker',
             'Hill'] as surnames,
       array['High Street', 'Church Lane', 'Mill Road', 'Station Road', 'Victoria Street', 'Park Avenue',
             'The Green', 'Riverside Walk'] as streets;

insert into practice (practice_id, practice_name, address, phone, email) values
    (1, 'Riverside Dental Care', '12 Riverside Walk, Riverside, RV1 2AB', '01632 960123', 'reception@riverside-dental.example'),
    (2, 'Hilltop Dental Practice', '3 Hill Road, Kingsbridge, KB4 7QT', '01632 960456', 'hello@hilltop-dental.example');

-- 300 patients of practice 1 (1001-1300) and 100 of practice 2 (2001-2100).
insert into patient (patient_id, practice_id, title, forenames, surname, dob, gender, status, email, mobile,
                     address1, address2, town, postcode, registered)
select p.patient_id, p.practice_id,
       case
           when p.g = 5 then null -- a patient recorded without a title
           when p.dob > date '2008-12-11' then case p.gender when 'M' then 'Master' else 'Miss' end
           when p.gender = 'M' then case when p.g % 37 = 0 then 'Dr' else 'Mr' end
           when p.g % 41 = 0 then 'Dr'
           else (array['Mrs', 'Ms', 'Miss'])[p.g % 3 + 1]
       end,
       p.forenames, p.surname, p.dob, p.gender,
       case when p.g % 97 = 0 then 'D' when p.g % 23 = 0 then 'I' else 'A' end,
       case when p.g % 11 = 0 then null
            else lower(split_part(p.forenames, ' ', 1)) || '.' || lower(regexp_replace(p.surname, '[^A-Za-z]', '', 'g'))
                 || p.g || '@example.org' end,
       case when p.g % 13 = 0 then null else '07700 900' || lpad(p.g::text, 3, '0') end,
       (p.g % 120 + 1) || ' ' || n.streets[p.g % 8 + 1],
       case when p.g % 5 = 0 then 'Flat ' || (p.g % 9 + 1) end,
       case p.practice_id when 1 then (array['Riverside', 'Millford', 'Ashby'])[p.g % 3 + 1] else 'Kingsbridge' end,
       case p.practice_id when 1 then 'RV' else 'KB' end || (p.g % 9 + 1) || ' ' || (p.g % 7 + 1)
           || chr(65 + p.g % 26) || chr(65 + (p.g * 7) % 26),
       date '2010-01-04' + (p.g * 577) % 6000
from (
    select g,
           case when g <= 300 then 1 else 2 end as practice_id,
           (case when g <= 300 then 1000 + g else 1700 + g end)::text as patient_id,
           case when g % 2 = 0 then 'F' else 'M' end as gender,
           date '1938-03-01' + (g * 2731) % 27000 as dob,
           case when g % 2 = 0 then s.female[(g * 7) % 20 + 1] else s.male[(g * 7) % 20 + 1] end
               || case when g % 9 = 0 then ' ' || case when g % 2 = 0 then s.female[(g * 3) % 20 + 1]
                                                      else s.male[(g * 3) % 20 + 1] end else '' end as forenames,
           s.surnames[(g * 13) % 40 + 1] as surname
    from generate_series(1, 400) g, seed_names s
) p, seed_names n;

-- One preference per kind of message; ten consecutive patients hold 4 sms, 3 email,
-- 2 post and 1 none for every key, and every fiftieth patient has none at all.
insert into patient_preferences (patient_id, pref_key, pref_value)
select p.patient_id, k.pref_key,
       case when v < 4 then 'sms' when v < 7 then 'email' else 'post' end
from patient p
cross join (values (1, 'mailReminders'), (2, 'mailRecalls'), (3, 'mailNews'), (4, 'mailOther')) k(k, pref_key)
cross join lateral (select (p.patient_id::int * 3 + k.k * 7) % 10 as v) x
where v <> 9 and p.patient_id::int % 50 <> 0;

-- Reports saved in the practice system; those with mailing_list true are mailing lists.
insert into report_run (run_id, practice_id, report_name, run_date, mailing_list, mailing_list_name, mailing_list_data)
values
    (1, 1, 'Recall due', '2026-12-01 08:30', true, 'Recall due - December',
        (select string_agg(patient_id, ',' order by patient_id) from patient where patient_id between '1001' and '1010')),
    (2, 1, 'Hygiene overdue', '2026-11-02 17:05', true, 'Hygiene overdue (6 months)',
        (select string_agg(patient_id, ',' order by patient_id) from patient
         where practice_id = 1 and patient_id::int % 4 = 0)),
    (3, 1, 'Treatment enquiries', '2026-10-14 12:00', true, 'Whitening enquiries',
        (select string_agg(patient_id, ',' order by patient_id) from patient
         where practice_id = 1 and patient_id::int % 2 = 1)),
    (4, 1, 'Children', '2026-09-01 09:00', true, 'Children''s check-ups',
        (select string_agg(patient_id, ',' order by patient_id) from patient
         where practice_id = 1 and dob > date '2008-12-11')),
    (5, 1, 'Lapsed patients', '2026-12-09 16:40', true, 'Lapsed patients (none found)', ''),
    (6, 2, 'Recall due', '2026-09-10 08:00', true, 'Hilltop recalls',
        (select string_agg(patient_id, ',' order by patient_id) from patient where patient_id between '2001' and '2060')),
    (7, 1, 'Daily takings', '2026-12-10 18:00', false, null, null),
    (8, 1, 'Appointment book', '2026-12-11 07:45', false, null, null),
    (9, 2, 'Debtors', '2026-11-30 17:30', false, null, null);

-- Merge fields of the document editor; the last one has a category the editor does not show.
insert into document_fields (field_code, field_cat, field_desc) values
    ('patient_title', 'p', 'Title'),
    ('patient_forename', 'p', 'First forename'),
    ('patient_surname', 'p', 'Surname'),
    ('patient_name', 'p', 'Title, forename and surname'),
    ('patient_dob', 'p', 'Date of birth'),
    ('patient_email', 'p', 'Email address'),
    ('patient_mobile', 'p', 'Mobile number'),
    ('patient_address', 'p', 'Postal address'),
    ('appt_date', 'a', 'Date of the next appointment'),
    ('appt_time', 'a', 'Time of the next appointment'),
    ('appt_clinician', 'a', 'Clinician of the next appointment'),
    ('practice_name', 's', 'Practice name'),
    ('practice_address', 's', 'Practice address'),
    ('practice_phone', 's', 'Practice telephone'),
    ('practice_email', 's', 'Practice email'),
    ('staff_name', 's', 'Signing clinician'),
    ('internal_ref', 'x', 'Internal reference (not for templates)');

-- Templates. doc_text of an editor document is "images:" folder "|b64:" and the HTML in
-- Base64 with CR LF every 76 characters; older templates hold plain HTML.
create temp table seed_docs (doc_id int, doc_type int, doc_name text, doc_lang text, doc_category text,
                             media int[], images text, html text);
insert into seed_docs values
    (1, 2, 'Appointment reminder', 'en', 'remind', '{1}', 'none',
        '<p>Dear ~patient_title~ ~patient_surname~,</p><p>This is a reminder of your appointment on ~appt_date~ at ~appt_time~ with ~appt_clinician~.</p><p>~practice_name~<br>~practice_phone~</p>'),
    (2, 3, 'Appointment reminder SMS', 'en', 'remind', '{3}', null,
        'Hi ~patient_forename~, reminder: appointment ~appt_date~ ~appt_time~ at ~practice_name~. Call ~practice_phone~ to change.'),
    (3, 5, 'Appointment reminder letter', 'en', 'remind', '{1}', null,
        '<p>~patient_name~<br>~patient_address~</p><p>Dear ~patient_title~ ~patient_surname~,</p><p>Your next appointment is on ~appt_date~ at ~appt_time~.</p><p>Yours sincerely,<br>~staff_name~</p>'),
    (4, 2, 'Recall reminder', 'en', 'recall', '{1}', 'none',
        '<p>Dear ~patient_forename~,</p><p>You are now due your dental check-up. Please call ~practice_phone~ or reply to book.</p>'),
    (5, 3, 'Recall SMS', 'en', 'recall', '{3}', null,
        '~patient_forename~, you are due a check-up at ~practice_name~. Call ~practice_phone~ to book.'),
    (6, 5, 'Recall letter', 'en', 'recall', '{2}', null,
        '<p>~patient_name~<br>~patient_address~</p><p>Dear ~patient_title~ ~patient_surname~,</p><p>Our records show that you are due a check-up. Please contact us on ~practice_phone~.</p>'),
    (7, 2, 'Winter newsletter', 'en', 'marketing', '{1}', 'img_20261101_ab12',
        '<h1>News from ~practice_name~</h1><p>Dear ~patient_forename~,</p><p>Our winter opening hours, a new hygienist and 10% off whitening until January.</p><img src="http://127.0.0.1:8282/orivex_docs/mailing_images/img_20261101_ab12/surgery.jpg">'),
    (8, 2, 'Whitening offer', 'en', 'marketing', '{}', 'none',
        '<p>Dear ~patient_forename~,</p><p>Brighten your smile for the new year: whitening from £199.</p>'),
    (9, 2, 'Newyddion y practis', 'cy', 'marketing', '{1}', 'none',
        '<p>Annwyl ~patient_forename~,</p><p>Newyddion diweddaraf ~practice_name~.</p>'),
    (10, 2, 'Price list update', 'en', 'marketing', '{1}', null,
        '<p>Dear ~patient_title~ ~patient_surname~,</p><p>From 1 April the NHS charges change. Our private price list is enclosed.</p>'),
    (11, 2, 'Mother''s Day offer', 'en', 'marketing', '{1}', 'none',
        '<p>Treat Mum to a hygiene visit: 20% off in March.</p>'),
    (12, 3, 'Offer SMS', 'en', 'marketing', '{3}', null,
        '~practice_name~: 20% off hygiene visits this month. Call ~practice_phone~. Reply STOP to opt out.'),
    (13, 4, 'Newsletter (printed)', 'en', 'marketing', '{2}', null,
        '<h1>~practice_name~ newsletter</h1><p>~patient_name~<br>~patient_address~</p>'),
    (14, 2, 'Patient survey', 'en', 'other', '{1}', 'none',
        '<p>Dear ~patient_forename~,</p><p>Tell us how we did: our survey takes two minutes.</p>'),
    (15, 3, 'Opening hours SMS', 'en', 'other', '{3}', null,
        '~practice_name~ is closed 25-26 Dec and 1 Jan. Emergencies: NHS 111.'),
    (16, 5, 'Opening hours letter', 'en', 'other', '{}', null,
        '<p>~patient_name~</p><p>Please note our holiday opening hours.</p>');

insert into documents (doc_id, doc_type, doc_name, doc_lang, doc_category, doc_text, staff_id, doc_remote, created)
select doc_id, doc_type, doc_name, doc_lang, doc_category,
       case when images is null then html
            else 'images:' || images || '|b64:'
                 || replace(encode(convert_to(html, 'UTF8'), 'base64'), E'\n', E'\r\n') end,
       '999', false, timestamp '2025-03-01 10:00' + doc_id * interval '9 days'
from seed_docs;

insert into documents_media_link (doc_id, doc_media)
select doc_id, unnest(media) from seed_docs;

-- Staff and their NHS settings. 105 is a locum with settings but no staff row; 106 has an
-- empty contract value; one practice-wide row has an empty staff id.
insert into staff (staff_id, displayname, forenames, surname, role, gdc_number) values
    ('101', 'Dr Sarah Patel', 'Sarah', 'Patel', 'dentist', '81234'),
    ('102', 'Dr James O''Connor', 'James', 'O''Connor', 'dentist', '92345'),
    ('103', 'Dr Emily Chen', 'Emily', 'Chen', 'dentist', '103456'),
    ('104', 'Mr Tom Baker', 'Tom', 'Baker', 'dentist', '114567'),
    ('106', 'Ms Rachel Green', 'Rachel', 'Green', 'hygienist', '125678'),
    ('201', 'Dr Aisha Khan', 'Aisha', 'Khan', 'dentist', '136789'),
    ('202', 'Dr Peter Novak', 'Peter', 'Novak', 'dentist', '147890'),
    ('999', 'Orivex', null, null, 'system', null);

insert into staff_config (staff_id, configname, configvalue) values
    ('101', 'nhsedi_cno', 'A1234'),
    ('101', 'nhsedi_alloc', '3200'),
    ('101', 'nhsedi_performer', '701234'),
    ('102', 'nhsedi_cno', 'A1234'),
    ('102', 'nhsedi_alloc', '2800'),
    ('103', 'nhsedi_cno', 'A1234,B5678'),
    ('103', 'nhsedi_alloc', '1500'),
    ('104', 'nhsedi_cno', 'B5678'),
    ('104', 'nhsedi_alloc', '2000'),
    ('105', 'nhsedi_cno', 'A1234'),
    ('105', 'nhsedi_alloc', '600'),
    ('106', 'nhsedi_cno', ''),
    ('106', 'nhsedi_alloc', ''),
    ('201', 'nhsedi_cno', 'C9012'),
    ('201', 'nhsedi_alloc', '3000'),
    ('202', 'nhsedi_cno', 'C9012'),
    ('202', 'nhsedi_alloc', '2500'),
    ('107', 'nhsedi_cno', 'C9012 D3456'),
    ('', 'nhsedi_cno', 'Z9999'),
    (null, 'nhsedi_site', 'RV1'),
    (null, 'sms_sender', 'RIVERSIDE');

-- UDA bands. Urgent changed weight on 1 October 2025 and Band 3 on 15 July 2026, each in
-- the middle of a financial year.
insert into nhs_uda (uda_id, uda_desc, uda_weight, date_from, date_to) values
    (1, 'Band 1', 1.00, '20060401', null),
    (2, 'Band 2', 3.00, '20060401', null),
    (3, 'Band 3', 12.00, '20060401', '20260714'),
    (3, 'Band 3', 12.50, '20260715', null),
    (4, 'Urgent', 1.20, '20060401', '20250930'),
    (4, 'Urgent', 1.50, '20251001', null),
    (5, 'Band 2b', 5.00, '20221120', null),
    (6, 'Band 2c', 7.00, '20221120', null);

-- Claims from 11 December 2024 to 11 December 2026, as the practices' dentists work: each
-- performer claims a number of courses of treatment on each of their working days (none on bank
-- holidays or in their leave weeks), fewer in August and around Christmas, when patients are
-- away too, and a few on one Saturday a month. On 11 December 2026, part way through December,
-- the running year reads (performers against their own allocations, on all their contracts):
--   A1234 (101, 102, 103, 105; the demo sets its target to 7,500) between 96 % and 100 %: Dr Patel
--     a little ahead of her allocation with the first Saturday of each month, Dr O'Connor behind
--     his, the locum 105 on Wednesdays close to his;
--   B5678 (103, 104): Dr Chen works on A1234 from Monday to Wednesday and on B5678 on Thursdays
--     and Fridays, to her allocation in all: a performer on two contracts, so the contract's
--     target cannot come from the allocations; Mr Baker was away from 13 July to 7 August 2026;
--   C9012 (5,500 from the allocations of 201 and 202) between 100 % and 102 %: Dr Khan works
--     the third Saturday of each month.
create temp table seed_chair (staff_id text, cno text, practice_id int, weekdays int[], per_day numeric,
                              saturday int);
insert into seed_chair values
    ('101', 'A1234', 1, '{1,2,3,4,5}', 5.4, 1),
    ('102', 'A1234', 1, '{1,2,4,5}', 5.5, null),
    ('105', 'A1234', 1, '{3}', 4.75, null),
    ('103', 'A1234', 1, '{1,2,3}', 2.6, null),
    ('103', 'B5678', 1, '{4,5}', 2.6, null),
    ('104', 'B5678', 1, '{1,2,3,4,5}', 3.35, null),
    ('201', 'C9012', 2, '{1,2,3,4,5}', 5.0, 3),
    ('202', 'C9012', 2, '{1,2,3,4}', 5.5, null);

-- Each performer's leave: a fortnight in the summer, a week or so at other times.
create temp table seed_leave (staff_id text, away_from date, away_to date);
insert into seed_leave values
    ('101', '2024-12-23', '2024-12-31'), ('101', '2025-08-04', '2025-08-15'), ('101', '2025-10-27', '2025-10-31'),
    ('101', '2026-02-16', '2026-02-20'), ('101', '2026-08-10', '2026-08-21'), ('101', '2026-10-26', '2026-10-30'),
    ('102', '2025-04-14', '2025-04-17'), ('102', '2025-07-28', '2025-08-08'), ('102', '2025-12-29', '2025-12-31'),
    ('102', '2026-05-26', '2026-05-29'), ('102', '2026-08-03', '2026-08-14'), ('102', '2026-11-09', '2026-11-13'),
    ('103', '2025-08-18', '2025-08-29'), ('103', '2026-04-13', '2026-04-17'), ('103', '2026-07-27', '2026-08-07'),
    ('103', '2026-10-19', '2026-10-23'),
    ('104', '2025-06-02', '2025-06-06'), ('104', '2025-08-11', '2025-08-22'), ('104', '2026-07-13', '2026-08-07'),
    ('104', '2026-11-02', '2026-11-06'),
    ('105', '2025-08-18', '2025-09-05'), ('105', '2026-08-17', '2026-09-04'),
    ('201', '2024-12-23', '2024-12-31'), ('201', '2025-08-04', '2025-08-15'), ('201', '2026-04-07', '2026-04-10'),
    ('201', '2026-08-03', '2026-08-14'), ('201', '2026-10-26', '2026-10-30'),
    ('202', '2025-05-27', '2025-05-30'), ('202', '2025-08-25', '2025-09-05'), ('202', '2026-05-26', '2026-05-29'),
    ('202', '2026-08-24', '2026-09-04');

create temp table seed_holiday (day date primary key);
insert into seed_holiday values
    ('2024-12-25'), ('2024-12-26'), ('2025-01-01'), ('2025-04-18'), ('2025-04-21'), ('2025-05-05'),
    ('2025-05-26'), ('2025-08-25'), ('2025-12-25'), ('2025-12-26'), ('2026-01-01'), ('2026-04-03'),
    ('2026-04-06'), ('2026-05-04'), ('2026-05-25'), ('2026-08-31');

-- The working days of each performer with the share of a usual day's courses: patients away in
-- August and between Christmas and the New Year book fewer.
create temp table seed_day as
select d::date as day, ch.staff_id, ch.cno, ch.practice_id,
       ch.per_day * case when extract(month from d) = 8 then 0.8
                         when extract(month from d) = 12 and extract(day from d) >= 20 then 0.6
                         when extract(month from d) = 1 and extract(day from d) <= 3 then 0.6
                         else 1 end as per_day
from generate_series(date '2024-12-11', date '2026-12-11', interval '1 day') d
join seed_chair ch on extract(isodow from d)::int = any (ch.weekdays)
                   or (extract(isodow from d) = 6 and ch.saturday = (extract(day from d)::int + 6) / 7)
where not exists (select 1 from seed_holiday h where h.day = d::date)
  and not exists (select 1 from seed_leave l where l.staff_id = ch.staff_id and d::date between l.away_from and l.away_to);

-- A day's claims: the performer's number a day, its fraction on some days and not others,
-- one more or one fewer now and then.
create temp table seed_claim as
select c.*,
       least(c.day + (c.fp17_id % 3), date '2026-12-11') as submitted,
       (select u.uda_weight from nhs_uda u
        where u.uda_id = c.band and u.date_from <= to_char(c.day, 'YYYYMMDD')
          and (u.date_to is null or u.date_to >= to_char(c.day, 'YYYYMMDD'))) as weight
from (
    select s.fp17_id, s.day, s.practice_id, s.staff_id, s.cno,
           case when s.mix < 10 then 1 when s.mix < 15 then 2 when s.mix = 15 then 3
                when s.mix < 18 then 4 when s.mix = 18 then 5 else 6 end as band,
           case when s.practice_id = 1 then 1001 + (s.fp17_id * 37) % 300 else 2001 + (s.fp17_id * 11) % 100 end::text
               as patient_id
    from (
        -- The mix of bands by performer, day and course, so that one performer's pace leaves
        -- the others' claims as they are.
        select (100000 + row_number() over (order by w.day, w.staff_id, w.cno, k))::int as fp17_id, w.*,
               (extract(doy from w.day)::int * 37 + w.staff_id::int * 11 + k * 7) % 20 as mix
        from (
            select sd.day, sd.staff_id, sd.cno, sd.practice_id,
                   floor(sd.per_day)::int
                   + case when ((extract(doy from sd.day)::int * 31 + sd.staff_id::int * 17) % 10)
                               < (sd.per_day - floor(sd.per_day)) * 10 then 1 else 0 end
                   + case (extract(doy from sd.day)::int * 7 + sd.staff_id::int) % 6 when 0 then 1 when 1 then -1 else 0 end
                       as claims
            from seed_day sd
        ) w
        cross join lateral generate_series(1, w.claims) k
    ) s
) c;

-- Every claim is sent once; every fortieth was rejected and sent again a week later, every
-- two-hundredth a third time.
create temp table seed_batch as
select fp17_id, practice_id, patient_id, n, submitted + (n - 1) * 7 as sent
from seed_claim
cross join generate_series(1, 3) n
where (n = 1 or (n = 2 and fp17_id % 40 = 0) or (n = 3 and fp17_id % 200 = 0))
  and submitted + (n - 1) * 7 <= date '2026-12-11';

insert into nhs_fp17_detail (fp17_id, practice_id, batch_id, date_submitted, patient_id)
select fp17_id, practice_id, (sent - date '2020-01-01') * 10 + n,
       to_char(sent, 'YYYYMMDD') || lpad((17 + n)::text, 2, '0') || lpad((fp17_id % 60)::text, 2, '0'),
       patient_id
from seed_batch;

insert into nhs_fp17 (fp17_id, practice_id, fp17_field, fp17_value)
select fp17_id, practice_id, f.field, f.value
from seed_claim
cross join lateral (values
    ('staff_id', staff_id),
    ('complete_date', to_char(day, 'YYYYMMDD')),
    ('band', band::text),
    ('cno', cno),
    ('patient_charge', case band when 1 then '26.80' when 3 then '319.10' when 4 then '26.80' else '73.50' end),
    ('exemption', case when fp17_id % 6 = 0 then 'C' else 'N' end)
) f(field, value);

-- Responses. The day after the last sending the NHS answers DAILYS (UDAs expected); at the
-- end of the following month a payment schedule confirms them. Every seventeenth claim has
-- no answer yet, every fifty-third never got past DAILYS, every sixty-first has a later
-- answer without a schedule name; every twenty-ninth was paid nothing and every
-- thirty-first one UDA less than claimed.
create temp table seed_answer as
select c.fp17_id, c.practice_id, c.weight, b.last_sent,
       (date_trunc('month', b.last_sent) + interval '2 months' - interval '1 day')::date as schedule_day
from seed_claim c
join (select fp17_id, max(sent) as last_sent from seed_batch group by fp17_id) b using (fp17_id)
where c.fp17_id % 17 <> 0;

insert into nhs_fp17_schedule (fp17_id, practice_id, schedule_id, schedule, paid_udas)
select fp17_id, practice_id, to_char(last_sent + 1, 'YYYYMMDD')::int * 10 + 1, 'DAILYS', weight
from seed_answer
where last_sent + 1 <= date '2026-12-11'
union all
select fp17_id, practice_id, to_char(schedule_day, 'YYYYMMDD')::int * 10 + 2,
       'SCHED' || to_char(schedule_day, 'YYYYMM'),
       case when fp17_id % 29 = 0 then 0.00
            when fp17_id % 31 = 0 and weight > 1 then weight - 1
            else weight end
from seed_answer
where schedule_day <= date '2026-12-11' and fp17_id % 53 <> 0
union all
select fp17_id, practice_id, to_char(schedule_day, 'YYYYMMDD')::int * 10 + 5, null, null
from seed_answer
where schedule_day <= date '2026-12-11' and fp17_id % 53 <> 0 and fp17_id % 61 = 0;

-- Campaigns (campaign_id: what it shows)
--   1  Nov26 Newsletter: all active patients by email, read, sent and bounced
--   2  nov26 newsletter follow-up: the same name in lower case, for case-sensitive search
--   3  December recalls: mailing list 1 by SMS and email
--   4  Spring hygiene reminder: 10 SMS sent, 5 SMS read, 2 email sent, 7 email read,
--      1 email bounced, 3 postal sent
--   5  Whitening offer: message_count 120, revenue per recipient 2.50
--   6  Mother's Day offer: SMS only
--   7  Boxing Day opening hours: no mailings
--   8  Test campaign - please ignore: deleted
--   9  Christmas opening hours: written today, not yet sent (no statuses), attachments
--   10 Check-up reminders October: letters by post, previous financial year
--   11 Hilltop recall drive, 12 Hilltop newsletter: practice 2; campaign 11 also has two
--      letters returned (postal, b), which the dashboard does not count
insert into marketing_campaigns (campaign_id, campaign_type, campaign_name, campaign_date, report_run_id,
                                 campaign_rpr, sms_doc, email_doc, postal_doc, email_subject, email_attachments,
                                 message_count, practice_id, campaign_deleted, mailing_result)
values
    (1, 'News', 'Nov26 Newsletter', '2026-11-20 09:12', -1, 15, null, 7, null, 'Nov26 Newsletter', '', 0, 1, false, 'send_report_1.html'),
    (2, 'News', 'nov26 newsletter follow-up', '2026-11-27 10:03', -1, 0, null, 7, null, 'Did you miss our news?', '', 0, 1, false, 'send_report_2.html'),
    (3, 'Recalls', 'December recalls', '2026-12-01 08:45', 1, 45.5, 5, 4, null, 'December recalls', '', 0, 1, false, 'send_report_3.html'),
    (4, 'Reminders', 'Spring hygiene reminder', '2026-03-10 09:30', 2, 45, 2, 1, 3, 'Your hygiene visit', '', 28, 1, false, 'send_report_4.html'),
    (5, 'Other', 'Whitening offer', '2026-10-15 11:20', 3, 2.5, 12, 8, 13, 'Whitening offer', 'd:20261015112000|whitening.pdf', 120, 1, false, 'send_report_5.html'),
    (6, 'Other', 'Mother''s Day offer', '2026-03-01 09:00', 2, 20, 12, null, null, 'Mother''s Day offer', '', 0, 1, false, 'send_report_6.html'),
    (7, 'Other', 'Boxing Day opening hours', '2026-12-10 16:00', 5, 0, 15, null, null, 'Boxing Day opening hours', '', 0, 1, false, null),
    (8, 'Other', 'Test campaign - please ignore', '2026-06-02 13:14', 1, 0, 15, 14, null, 'test', '', 0, 1, true, 'send_report_8.html'),
    (9, 'Other', 'Christmas opening hours', '2026-12-11 09:30', 2, 0, 15, 14, 16, 'Christmas opening hours',
        'd:20261211093000|opening_hours.pdf|"christmas rota.pdf"', 0, 1, false, null),
    (10, 'Reminders', 'Check-up reminders October', '2025-10-01 08:00', 2, 30, null, null, 3, 'Check-up reminder', '', 0, 1, false, 'send_report_10.html'),
    (11, 'Recalls', 'Hilltop recall drive', '2026-09-15 10:00', 6, 40, 5, 4, 6, 'Time for your check-up', '', 0, 2, false, 'send_report_11.html'),
    (12, 'News', 'Hilltop newsletter', '2025-06-02 12:00', -1, 10, null, 7, null, 'Hilltop news', '', 0, 2, false, 'send_report_12.html');

-- Mailings of the campaigns that went to their recipients by preference. Of every ten
-- recipients six read the message, two are pending and two bounced; letters stay "s".
create temp table seed_recipient as
select c.campaign_id, c.campaign_date, p.patient_id, trim(pp.pref_value) as method,
       row_number() over (partition by c.campaign_id order by p.patient_id) as n
from marketing_campaigns c
join patient p on p.practice_id = c.practice_id
join patient_preferences pp on pp.patient_id = p.patient_id
     and pp.pref_key = case c.campaign_type when 'Reminders' then 'mailReminders' when 'Recalls' then 'mailRecalls'
                                            when 'News' then 'mailNews' else 'mailOther' end
left join report_run r on r.run_id = c.report_run_id
where c.campaign_id in (1, 2, 3, 5, 6, 8, 9, 10, 11, 12)
  and (case when c.report_run_id = -1 then p.status = 'A'
            else p.patient_id in (select unnest(string_to_array(r.mailing_list_data, ','))) end)
  and pp.pref_value = any (case c.campaign_id
                               when 1 then array['email'] when 2 then array['email'] when 12 then array['email']
                               when 3 then array['sms', 'email'] when 6 then array['sms'] when 10 then array['post']
                               else array['sms', 'email', 'post'] end);
-- Campaign 5 goes to exactly 120 recipients, campaign 2 to a few that did not read campaign 1.
delete from seed_recipient where campaign_id = 5 and n > 120;
delete from seed_recipient where campaign_id = 2 and n % 4 <> 0;

insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate, mailing_adate, target)
select r.campaign_id, r.patient_id, r.method,
       case when r.campaign_id = 9 then null
            when r.method = 'post' then 's'
            when r.n % 10 in (0, 1, 2, 3, 4, 9) then 'r'
            when r.n % 10 in (5, 6) then 's'
            else 'b' end as status,
       case when r.campaign_id <> 9 then r.campaign_date + interval '20 minutes' + r.n * interval '7 seconds' end,
       case when r.campaign_id = 9 or r.method = 'post' or r.n % 10 in (5, 6) then null
            when r.n % 10 in (7, 8) then r.campaign_date + interval '3 hours' + r.n * interval '11 seconds'
            else r.campaign_date + (r.n % 6) * interval '1 day' + interval '2 hours' + r.n * interval '1 minute' end,
       case r.method when 'email' then p.email when 'sms' then p.mobile
                     else p.address1 || ', ' || p.town || ' ' || p.postcode end
from seed_recipient r
join patient p using (patient_id);

-- Campaign 4, a fixture with exact counts: 10 SMS sent, 5 SMS read, 2 email sent,
-- 7 email read, 1 email bounced and 3 postal sent (patients 1101-1128).
insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate, mailing_adate, target)
select 4, (1100 + n)::text, f.method, f.status,
       timestamp '2026-03-10 09:50' + n * interval '30 seconds',
       case when f.status = 'r' then date '2026-03-10' + (n % 4)::int + interval '14 hours'
            when f.status = 'b' then timestamp '2026-03-10 10:15' end,
       case f.method when 'email' then 'patient' || (1100 + n) || '@example.org' when 'sms' then '07700 900' || lpad(n::text, 3, '0')
                     else (1100 + n) || ' High Street, Riverside' end
from (
    select f.method, f.status, row_number() over (order by f.ord, k) as n
    from (values (1, 'sms', 's', 10), (2, 'sms', 'r', 5), (3, 'email', 's', 2), (4, 'email', 'r', 7),
                 (5, 'email', 'b', 1), (6, 'postal', 's', 3)) f(ord, method, status, cnt)
    cross join lateral generate_series(1, f.cnt) k
) f;

-- Two letters of campaign 11 came back undelivered; the dashboard counts letters only while
-- they are merely sent.
insert into marketing_mailings (campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate, mailing_adate, target)
select 11, p.patient_id, 'postal', 'b', timestamp '2026-09-15 10:40', timestamp '2026-09-22 09:00',
       p.address1 || ', ' || p.town || ' ' || p.postcode
from patient p
where p.practice_id = 2
order by p.patient_id
limit 2;

-- The copies the web server stored in each patient's documents when it sent a message.
insert into document_store (patient_id, doc_name, doc_path, doc_date)
select patient_id, 'Campaign ' || campaign_id || ' ' || mailing_method, 'mailings/' || mailing_id || '.html', mailing_ddate
from marketing_mailings
where mailing_status is not null and mailing_method <> 'sms';

update marketing_mailings m set mailing_document = d.doc_id
from document_store d
where d.doc_path = 'mailings/' || m.mailing_id || '.html';

-- Scans and other documents of the patients.
insert into document_store (patient_id, doc_name, doc_path, doc_date)
select patient_id, (array['Medical history', 'Consent form', 'Referral letter', 'Treatment plan'])[patient_id::int % 4 + 1],
       'scans/' || patient_id || '/page1.jpg', timestamp '2026-01-05 09:00' + patient_id::int * interval '17 hours'
from patient
where patient_id::int % 3 = 0;

update marketing_campaigns c set message_count = m.total
from (select campaign_id, count(*) as total from marketing_mailings group by campaign_id) m
where m.campaign_id = c.campaign_id and c.campaign_id not in (4, 5);

-- Rows above were given their ids; new rows continue after them.
do $$
begin
    perform setval(pg_get_serial_sequence('report_run', 'run_id'), (select max(run_id) from report_run));
    perform setval(pg_get_serial_sequence('documents', 'doc_id'), (select max(doc_id) from documents));
    perform setval(pg_get_serial_sequence('marketing_campaigns', 'campaign_id'),
                   (select max(campaign_id) from marketing_campaigns));
end
$$;

analyze;
