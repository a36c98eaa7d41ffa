// The large-practice generator. Rows are made by a seeded generator of our own (not the
// standard distributions, whose output differs between libraries), one stream per table, so
// that a size option changes only the rows that depend on it. Tables that refer to one
// another are written by walking the same stream twice, so nothing large is held in memory.
#include "generate.h"

#include <libpq-fe.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono;

// Printed to standard error when the options cannot be parsed. The defaults it names are those of
// Options below, and runGenerate then exits with 2.
constexpr const char* kUsage =
    "usage: practice-sim generate [--db CONNINFO] [--patients N] [--claims N] [--practices N]\n"
    "                             [--campaigns N] [--recipients N] [--seed N] [--until YYYY-MM-DD]\n"
    "                             [--schema FILE] [--replace]\n"
    "  Fills the practice database named by the PG* variables (or --db) with a large practice.\n"
    "  Defaults: 50000 patients, 200000 claims, 2 practices, 24 campaigns of at most 2000\n"
    "  recipients, seed 1, claims over the two years up to 2026-12-11.\n"
    "  --schema runs FILE first (an empty database); --replace empties the practice tables\n"
    "  first (without it a database that holds practice data is refused).\n";

// Settings of one run, filled by parseOptions. An empty db makes PQconnectdb take every connection
// setting from the PG* environment variables and their defaults.
struct Options {
    std::string db;
    long patients = 50'000;
    long claims = 200'000;
    long practices = 2;
    long campaigns = 24;
    long recipients = 2'000;
    std::uint64_t seed = 1;
    sys_days until = sys_days{year{2026} / 12 / 11};
    std::string schema;
    bool replace = false;
};

// Accepts only a whole decimal number within [min, max]. from_chars must consume every character,
// so "12x", "" or " 12" are refused. out is left untouched on failure.
bool parseNumber(const char* text, long min, long max, long* out) {
    const char* end = text + std::strlen(text);
    long value = 0;
    const auto [ptr, ec] = std::from_chars(text, end, value);
    if (ec != std::errc() || ptr != end || value < min || value > max)
        return false;
    *out = value;
    return true;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    // Each option but --replace consumes the next argument as its value. An option given twice
    // keeps the last value, and an unknown name or a missing value refuses the whole command line.
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--replace") {
            options.replace = true;
            continue;
        }
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        long number = 0;
        bool ok = true;
        if (name == "--db")
            options.db = value;
        else if (name == "--schema")
            options.schema = value;
        else if (name == "--patients")
            ok = parseNumber(value, 1, 50'000'000, &options.patients);
        else if (name == "--claims")
            ok = parseNumber(value, 0, 100'000'000, &options.claims);
        else if (name == "--practices")
            ok = parseNumber(value, 1, 99, &options.practices); // staff ids are practice * 100 + n
        else if (name == "--campaigns")
            ok = parseNumber(value, 0, 100'000, &options.campaigns);
        else if (name == "--recipients")
            ok = parseNumber(value, 0, 50'000'000, &options.recipients);
        else if (name == "--seed") {
            // The value is stored even when parsing failed, but the refusal below discards the
            // whole Options then.
            ok = parseNumber(value, 0, 0x7fffffffL, &number);
            options.seed = static_cast<std::uint64_t>(number);
        } else if (name == "--until") {
            int y = 0;
            unsigned m = 0, d = 0;
            char tail = 0;
            // The trailing %c catches anything after the day and makes sscanf return 4, so
            // "2026-12-11x" is refused. Impossible dates such as 2026-02-30 are left to
            // year_month_day::ok().
            ok = std::sscanf(value, "%4d-%2u-%2u%c", &y, &m, &d, &tail) == 3;
            const year_month_day parsed{year{y}, month{m}, std::chrono::day{d}};
            ok = ok && parsed.ok() && y >= 1990 && y <= 2200;
            if (ok)
                options.until = sys_days{parsed};
        } else
            return std::nullopt;
        if (!ok)
            return std::nullopt;
    }
    // Each practice needs at least one patient. firstPatient splits the patients into contiguous
    // ranges, and with patients >= practices no range is empty. The later rng.below(to - from)
    // depends on this, since below divides by its argument.
    if (options.patients < options.practices)
        return std::nullopt;
    return options;
}

// SplitMix64: small, fast and the same on every platform.
class Rng {
public:
    // Seed and stream are folded into one starting state, so each table gets its own sequence for
    // a given seed. A change in how many draws one table makes never shifts another table's rows.
    Rng(std::uint64_t seed, std::uint64_t stream)
        : state_(seed * 0x100000001b3ULL + stream * 0x9e3779b97f4a7c15ULL) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Reduces a draw modulo n, so n must be positive. oneIn(4) is true for about a quarter of the
    // calls.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
    bool oneIn(long n) { return below(n) == 0; }

private:
    std::uint64_t state_;
};

// Streams of the tables (changing one never shifts another).
enum Stream : std::uint64_t { kPatients = 1, kLists, kClaims, kCampaigns };

// ---- text helpers -------------------------------------------------------------------

std::string digits(long long value, int width) {
    // Zero-padded to at least width digits: digits(7, 2) gives "07", while digits(2026, 2) stays
    // "2026".
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*lld", width, value);
    return buffer;
}

// Compact date as the claim tables use it: 2026-12-11 becomes "20261211". The fixed width makes
// these strings compare in date order.
std::string ymd8(sys_days day) {
    const year_month_day d{day};
    return digits(int(d.year()), 4) + digits(unsigned(d.month()), 2) + digits(unsigned(d.day()), 2);
}

std::string isoDate(sys_days day) {
    const year_month_day d{day};
    return digits(int(d.year()), 4) + '-' + digits(unsigned(d.month()), 2) + '-' +
           digits(unsigned(d.day()), 2);
}

// Splits the instant into its day and the time within that day, giving for example "2026-12-11
// 09:05:03".
std::string timestamp(sys_seconds at) {
    const sys_days day = floor<days>(at);
    const hh_mm_ss time{at - day};
    return isoDate(day) + ' ' + digits(time.hours().count(), 2) + ':' + digits(time.minutes().count(), 2) +
           ':' + digits(time.seconds().count(), 2);
}

// Formats a count of hundredths as a decimal: 1250 gives "12.50" and 5 gives "0.05". Every caller
// here passes a non-negative value.
std::string money(long cents) {
    return std::to_string(cents / 100) + '.' + digits(cents % 100, 2);
}

// The last day of the month after the one that holds day.
sys_days endOfNextMonth(sys_days day) {
    // Adds two months to the month of day and steps back one day from the first of that month:
    // 2026-01-15 gives 2026-03-01 minus one day, which is 2026-02-28.
    const year_month_day d{day};
    const year_month next = year_month{d.year(), d.month()} + months{2};
    return sys_days{next / 1} - days{1};
}

// ---- database -----------------------------------------------------------------------

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Runs one or more statements. Any status but a completed command or a row result throws with the
// connection's error text; that includes the start of a COPY. The result is freed when the
// returned handle goes.
Result exec(PGconn* conn, const std::string& sql) {
    Result result(PQexec(conn, sql.c_str()), &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw std::runtime_error(PQerrorMessage(conn));
    return result;
}

// One COPY ... FROM STDIN in text format, sent in pieces of about a megabyte.
class Copy {
public:
    // Starts the COPY at once, and the connection stays in copy mode until finish(). Each Copy
    // must therefore be finished before the next statement or Copy on the same connection. table
    // and columns go into the SQL unquoted, and table_ keeps only the pointer, so both must be
    // fixed text that outlives the object.
    Copy(PGconn* conn, const char* table, const char* columns) : conn_(conn), table_(table) {
        Result result(PQexec(conn, (std::string("copy ") + table + " (" + columns + ") from stdin").c_str()),
                      &PQclear);
        if (PQresultStatus(result.get()) != PGRES_COPY_IN)
            throw std::runtime_error(PQerrorMessage(conn));
        buffer_.reserve(kPiece + 4096);
    }

    // Escapes the characters that COPY's text format treats specially, so a value holding a tab or
    // newline cannot split a column or row. Other bytes, UTF-8 included, pass unchanged.
    Copy& text(std::string_view value) {
        separate();
        for (const char c : value) {
            switch (c) {
            case '\\':
                buffer_ += "\\\\";
                break;
            case '\t':
                buffer_ += "\\t";
                break;
            case '\n':
                buffer_ += "\\n";
                break;
            case '\r':
                buffer_ += "\\r";
                break;
            default:
                buffer_ += c;
            }
        }
        return *this;
    }
    Copy& number(long long value) {
        separate();
        buffer_ += std::to_string(value);
        return *this;
    }
    // The backslash-N pair is the text format's null marker, distinct from the empty string that
    // text("") writes.
    Copy& null() {
        separate();
        buffer_ += "\\N";
        return *this;
    }
    Copy& textOrNull(const std::optional<std::string>& value) { return value ? text(*value) : null(); }

    // Ends a row and resets the separator. The buffer goes to the server once it passes kPiece, so
    // memory stays near one megabyte however many rows are written.
    void endRow() {
        buffer_ += '\n';
        first_ = true;
        ++rows_;
        if (buffer_.size() >= kPiece)
            flush();
    }

    // Sends what is left and ends the copy, then drains every result the server returns. If any
    // result failed, the last error message is thrown with the table name; otherwise the number of
    // endRow() calls is returned.
    long long finish() {
        flush();
        if (PQputCopyEnd(conn_, nullptr) != 1)
            throw std::runtime_error(PQerrorMessage(conn_));
        std::string error;
        while (PGresult* raw = PQgetResult(conn_)) {
            Result result(raw, &PQclear);
            if (PQresultStatus(raw) != PGRES_COMMAND_OK)
                error = PQresultErrorMessage(raw);
        }
        if (!error.empty())
            throw std::runtime_error(std::string("copy into ") + table_ + ": " + error);
        return rows_;
    }

private:
    static constexpr size_t kPiece = 1 << 20;

    // Puts a tab before every column but the first of a row; endRow() sets first_ again.
    void separate() {
        if (!first_)
            buffer_ += '\t';
        first_ = false;
    }
    // PQputCopyData returns 1 when the data was queued, and any other value throws. An empty
    // buffer is not sent.
    void flush() {
        if (!buffer_.empty() && PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) != 1)
            throw std::runtime_error(PQerrorMessage(conn_));
        buffer_.clear();
    }

    PGconn* conn_;
    const char* table_;
    std::string buffer_;
    bool first_ = true;
    long long rows_ = 0;
};

// ---- the practice -------------------------------------------------------------------

constexpr std::array kMale = {"James",   "Oliver", "George",   "Harry",  "Jack",   "Thomas",
                              "William", "Daniel", "Mohammed", "Samuel", "Joseph", "David",
                              "Arthur",  "Noah",   "Leo",      "Oscar"};
constexpr std::array kFemale = {"Olivia", "Amelia", "Isla", "Ava",  "Emily",    "Sophia",    "Grace", "Mia",
                                "Poppy",  "Ella",   "Lily", "Evie", "Isabella", "Charlotte", "Chloé", "Zoë"};
constexpr std::array kSurnames = {
    "Smith",      "Jones",  "Taylor",   "Brown",  "Williams", "Wilson", "Johnson", "Davies",
    "Robinson",   "Wright", "Thompson", "Evans",  "Walker",   "White",  "Roberts", "Green",
    "Hall",       "Wood",   "Jackson",  "Clarke", "Patel",    "Khan",   "O'Brien", "McDonald",
    "de la Cruz", "Hughes", "Edwards",  "Lewis",  "Harris",   "Martin", "Cooper",  "King"};
constexpr std::array kStreets = {"High Street",  "Church Lane", "Mill Road",
                                 "Station Road", "Park Avenue", "The Green"};
constexpr std::array kTowns = {"Riverside", "Millford", "Ashby", "Kingsbridge", "Easton"};
constexpr std::array kPrefKeys = {"mailReminders", "mailRecalls", "mailNews", "mailOther"};
constexpr std::array kPrefValues = {"", "sms", "email", "post"};

// Campaign types with their preference key (index into kPrefKeys) and document category.
struct CampaignType {
    const char* type;
    const char* category;
};
constexpr std::array<CampaignType, 4> kTypes = {
    {{"Reminders", "remind"}, {"Recalls", "recall"}, {"News", "marketing"}, {"Other", "other"}}};

// type is written as documents.doc_type, and media is the documents_media_link value.
struct Template {
    int id;
    int type;
    const char* name;
    const char* category;
    int media; // 0: no media row
    const char* html;
};
constexpr std::array<Template, 12> kTemplates = {{
    {1, 2, "Appointment reminder", "remind", 1,
     "<p>Dear ~patient_title~ ~patient_surname~, see you on ~appt_date~.</p>"},
    {2, 3, "Appointment reminder SMS", "remind", 3,
     "Hi ~patient_forename~, appointment ~appt_date~ ~appt_time~."},
    {3, 5, "Appointment reminder letter", "remind", 1, "<p>~patient_name~<br>~patient_address~</p>"},
    {4, 2, "Recall reminder", "recall", 1, "<p>Dear ~patient_forename~, you are due your check-up.</p>"},
    {5, 3, "Recall SMS", "recall", 3, "~patient_forename~, you are due a check-up at ~practice_name~."},
    {6, 5, "Recall letter", "recall", 2, "<p>Dear ~patient_title~ ~patient_surname~, please call us.</p>"},
    {7, 2, "Newsletter", "marketing", 1, "<h1>News from ~practice_name~</h1><p>Dear ~patient_forename~,</p>"},
    {8, 2, "Whitening offer", "marketing", 0, "<p>Whitening from £199.</p>"},
    {9, 3, "Offer SMS", "marketing", 3, "~practice_name~: 20% off hygiene visits this month."},
    {10, 4, "Newsletter (printed)", "marketing", 2, "<h1>~practice_name~ newsletter</h1>"},
    {11, 2, "Patient survey", "other", 1, "<p>Dear ~patient_forename~, tell us how we did.</p>"},
    {12, 3, "Opening hours SMS", "other", 3, "~practice_name~ is closed on bank holidays."},
}};

// cents holds the weight in hundredths. from and to are YYYYMMDD bounds, which bandWeight treats
// as inclusive.
struct Band {
    int id;
    const char* desc;
    long cents;
    const char* from;
    const char* to; // nullptr: still valid
};
// Urgent and Band 3 change weight within a financial year, as in the seed.
constexpr std::array<Band, 8> kBands = {{{1, "Band 1", 100, "20060401", nullptr},
                                         {2, "Band 2", 300, "20060401", nullptr},
                                         {3, "Band 3", 1200, "20060401", "20260714"},
                                         {3, "Band 3", 1250, "20260715", nullptr},
                                         {4, "Urgent", 120, "20060401", "20250930"},
                                         {4, "Urgent", 150, "20251001", nullptr},
                                         {5, "Band 2b", 500, "20221120", nullptr},
                                         {6, "Band 2c", 700, "20221120", nullptr}}};

// Finds a band's weight on a completion date by comparing YYYYMMDD strings, which order like
// dates. Band 3 completed "20260720" matches the row from 20260715 and gives 1250. A date that no
// row covers gives 0.
long bandWeight(int band, const std::string& completed) {
    for (const Band& b : kBands)
        if (b.id == band && completed >= b.from && (!b.to || completed <= b.to))
            return b.cents;
    return 0;
}

// Performers per practice. Each gets a staff row, and every claim picks one of them at random.
constexpr int kPerformers = 5;

// Contract numbers per practice: practice 1 gets "A1001" and "B1001".
std::string contract(long practice, int which) {
    return std::string(1, char('A' + which)) + std::to_string(1000 + practice);
}
// Practice 2, performer 0 gives "201". With at most 99 practices and five performers these ids
// never equal the system staff id "999".
std::string staffId(long practice, int performer) {
    return std::to_string(practice * 100 + performer + 1);
}
// Performers 0 and 1 work under the first contract, 3 and 4 under the second, 2 under both.
std::vector<std::string> contractsOf(long practice, int performer) {
    if (performer < 2)
        return {contract(practice, 0)};
    if (performer > 2)
        return {contract(practice, 1)};
    return {contract(practice, 0), contract(practice, 1)};
}

// Only the facts about a patient that later tables need, kept for every patient in people_. Names,
// addresses and dates are written once and not kept.
struct Patient {
    long practice;
    char status;
    std::uint8_t forename; // index into kMale or kFemale
    bool female;
    bool email;
    bool mobile;
    std::array<std::uint8_t, 4> pref; // index into kPrefValues per key
};

// Patient ids are text offset by 100000, so index 0 is "100000".
std::string patientId(long index) {
    return std::to_string(100'000 + index);
}

// Writes every table through one Copy at a time and keeps only patients and lists in memory. The
// claim and mailing tables come from walking a seeded generator once per table.
class Generator {
public:
    Generator(PGconn* conn, const Options& options) : conn_(conn), o_(options) {}

    // The order matters: patients() fills people_ and leaves the last scan number in documentId_,
    // lists() fills lists_, and campaigns() reads all three.
    void run() {
        reference();
        patients();
        lists();
        claims();
        campaigns();
    }

    // Table names with their row counts, in the order written; document_store appears once.
    std::vector<std::pair<std::string, long long>> counts;

private:
    // Index of the first patient of a practice. With 50000 patients and 2 practices, practice 1
    // starts at 0 and practice 2 at 25000, so each practice owns one contiguous range.
    long firstPatient(long practice) const { return (practice - 1) * o_.patients / o_.practices; }

    // Reports each table on standard error with the time since the previous report, and keeps the
    // count for the summary on standard output.
    void count(const char* table, long long rows) {
        const auto now = steady_clock::now();
        std::fprintf(stderr, "%-22s %10lld rows %7.2f s\n", table, rows,
                     duration<double>(now - lap_).count());
        lap_ = now;
        counts.emplace_back(table, rows);
    }
    steady_clock::time_point lap_ = steady_clock::now();

    void patients() {
        Rng rng(o_.seed, kPatients);
        people_.resize(static_cast<size_t>(o_.patients));
        Copy copy(conn_, "patient",
                  "patient_id, practice_id, title, forenames, surname, dob, gender, status, email, mobile, "
                  "address1, "
                  "address2, town, postcode, registered");
        long practice = 1;
        for (long i = 0; i < o_.patients; ++i) {
            // Moves on to the next practice once i reaches that practice's first patient.
            while (practice < o_.practices && i >= firstPatient(practice + 1))
                ++practice;
            Patient& p = people_[static_cast<size_t>(i)];
            p.practice = practice;
            // The draws below come in a fixed order per patient. Adding, removing or reordering
            // one changes every later patient of this stream, but not the other tables' streams.
            p.female = rng.oneIn(2);
            p.forename = static_cast<std::uint8_t>(rng.below(16));
            const long surname = rng.below(static_cast<long>(kSurnames.size()));
            const sys_days dob = sys_days{year{1935} / 1 / 1} + days{rng.below(32'000)};
            const long roll = rng.below(100);
            // Of 100 rolls, 0 to 5 make the patient 'I', 6 to 7 make 'D', and the other 92 make
            // 'A'. Only 'A' patients receive campaigns sent to all patients.
            p.status = roll < 6 ? 'I' : roll < 8 ? 'D' : 'A';
            p.email = !rng.oneIn(10);
            p.mobile = !rng.oneIn(12);
            const bool none = rng.oneIn(50); // no preference for anything
            for (auto& pref : p.pref) {
                const long v = rng.below(10);
                // Out of ten draws, 0 to 3 choose sms, 4 to 6 email, 7 to 8 post, and 9 nothing.
                // Index 0 of kPrefValues is the empty value, which means no preference and no row
                // in patient_preferences.
                pref = none || v == 9 ? 0 : v < 4 ? 1 : v < 7 ? 2 : 3;
            }
            // Under 18 on the last day, counting a year as 365 days.
            const bool child = dob > o_.until - days{18 * 365};
            // One in 200 gets no title, written as null. Children get Miss or Master; of the
            // adults, one in 40 is Dr and the rest follow gender. Draws are taken only on the
            // branches reached.
            const char* title = rng.oneIn(200)  ? nullptr
                                : child         ? (p.female ? "Miss" : "Master")
                                : rng.oneIn(40) ? "Dr"
                                : p.female
                                    ? std::array{"Mrs", "Ms", "Miss"}[static_cast<size_t>(rng.below(3))]
                                    : "Mr";
            const std::string id = patientId(i);
            const long house = rng.below(150) + 1;
            const long street = rng.below(static_cast<long>(kStreets.size()));
            const long town = rng.below(static_cast<long>(kTowns.size()));
            const bool flat = rng.oneIn(5);
            const sys_days registered = sys_days{year{2000} / 1 / 1} + days{rng.below(9'000)};

            copy.text(id).number(practice);
            title ? copy.text(title) : copy.null();
            copy.text(forename(p)).text(kSurnames[static_cast<size_t>(surname)]).text(isoDate(dob));
            copy.text(p.female ? "F" : "M").text(std::string(1, p.status));
            p.email ? copy.text(email(p, i)) : copy.null();
            p.mobile ? copy.text(mobile(i)) : copy.null();
            copy.text(std::to_string(house) + ' ' + kStreets[static_cast<size_t>(street)]);
            flat ? copy.text("Flat " + std::to_string(house % 9 + 1)) : copy.null();
            copy.text(kTowns[static_cast<size_t>(town)]);
            // The postcode is built from the index, so it needs no draw: i = 27 gives "RV1 7BB".
            copy.text("RV" + std::to_string(i % 9 + 1) + ' ' + std::to_string(i % 7 + 1) +
                      char('A' + i % 26) + char('A' + (i / 26) % 26));
            copy.text(isoDate(registered));
            copy.endRow();
        }
        count("patient", copy.finish());

        Copy prefs(conn_, "patient_preferences", "patient_id, pref_key, pref_value");
        for (long i = 0; i < o_.patients; ++i) {
            const Patient& p = people_[static_cast<size_t>(i)];
            for (size_t k = 0; k < kPrefKeys.size(); ++k) {
                if (p.pref[k] == 0)
                    continue;
                prefs.text(patientId(i)).text(kPrefKeys[k]).text(kPrefValues[p.pref[k]]);
                prefs.endRow();
            }
        }
        count("patient_preferences", prefs.finish());

        // Every third patient has a scanned document; mailings add their copies later.
        Copy store(conn_, "document_store", "doc_id, patient_id, doc_name, doc_path, doc_date");
        // Scanned documents for patients 0, 3, 6 and so on, numbered from 1. documentId_ keeps the
        // last number so that campaign documents continue after it. The dates cycle over the 700
        // days before the last day.
        for (long i = 0; i < o_.patients; i += 3) {
            store.number(++documentId_).text(patientId(i)).text("Medical history");
            store.text("scans/" + patientId(i) + "/page1.jpg")
                .text(isoDate(o_.until - days{i % 700}) + " 09:00:00");
            store.endRow();
        }
        // The scans' count is added to that of the mailing copies when document_store is reported.
        scans_ = store.finish();
    }

    static std::string forename(const Patient& p) {
        return p.female ? kFemale[p.forename] : kMale[p.forename];
    }
    static std::string email(const Patient& p, long i) {
        std::string name = forename(p);
        // Lowercases only ASCII capitals, so "Chloé" becomes "chloé".
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        return name + '.' + std::to_string(i) + "@example.org";
    }
    // The numbers repeat every 100000 patients.
    static std::string mobile(long i) { return "07700 9" + digits(i % 100'000, 5); }

    void reference() {
        // Practice 1 has a fixed name. Phone numbers end in the practice number padded to four
        // digits.
        Copy practices(conn_, "practice", "practice_id, practice_name, address, phone, email");
        for (long p = 1; p <= o_.practices; ++p) {
            practices.number(p).text(p == 1 ? std::string("Riverside Dental Care")
                                            : "Dental Practice " + std::to_string(p));
            practices.text(std::to_string(p) + " High Street, Riverside").text("01632 96" + digits(p, 4));
            practices.text("reception" + std::to_string(p) + "@practice.example").endRow();
        }
        count("practice", practices.finish());

        Copy documents(conn_, "documents",
                       "doc_id, doc_type, doc_name, doc_lang, doc_category, doc_text, staff_id, doc_remote");
        // Every template is owned by the system staff id "999" written below and marked as not
        // remote.
        for (const Template& t : kTemplates)
            documents.number(t.id)
                .number(t.type)
                .text(t.name)
                .text("en")
                .text(t.category)
                .text(t.html)
                .text("999")
                .text("f")
                .endRow();
        count("documents", documents.finish());

        Copy media(conn_, "documents_media_link", "doc_id, doc_media");
        // Templates whose media is 0 get no link row.
        for (const Template& t : kTemplates)
            if (t.media != 0)
                media.number(t.id).number(t.media).endRow();
        count("documents_media_link", media.finish());

        Copy fields(conn_, "document_fields", "field_code, field_cat, field_desc");
        constexpr std::array<std::array<const char*, 3>, 10> kFields = {
            {{"patient_title", "p", "Title"},
             {"patient_forename", "p", "First forename"},
             {"patient_surname", "p", "Surname"},
             {"patient_name", "p", "Full name"},
             {"patient_address", "p", "Postal address"},
             {"appt_date", "a", "Appointment date"},
             {"appt_time", "a", "Appointment time"},
             {"practice_name", "s", "Practice name"},
             {"practice_phone", "s", "Practice telephone"},
             {"staff_name", "s", "Signing clinician"}}};
        for (const auto& f : kFields)
            fields.text(f[0]).text(f[1]).text(f[2]).endRow();
        count("document_fields", fields.finish());

        Copy staff(conn_, "staff", "staff_id, displayname, forenames, surname, role");
        for (long p = 1; p <= o_.practices; ++p)
            for (int k = 0; k < kPerformers; ++k) {
                // Names are indexed by practice and performer, so they repeat across practices
                // without drawing from any stream.
                const std::string surname = kSurnames[static_cast<size_t>((p * 7 + k) % 32)];
                const std::string first =
                    k % 2 ? kFemale[static_cast<size_t>(k + p) % 16] : kMale[static_cast<size_t>(k + p) % 16];
                staff.text(staffId(p, k))
                    .text("Dr " + first + ' ' + surname)
                    .text(first)
                    .text(surname)
                    .text("dentist")
                    .endRow();
            }
        // The system user that the templates refer to, with no forenames or surname.
        staff.text("999").text("Orivex").null().null().text("system").endRow();
        count("staff", staff.finish());

        Copy config(conn_, "staff_config", "staff_id, configname, configvalue");
        for (long p = 1; p <= o_.practices; ++p)
            for (int k = 0; k < kPerformers; ++k) {
                std::string contracts;
                for (const std::string& c : contractsOf(p, k))
                    contracts += (contracts.empty() ? "" : ",") + c;
                // A performer under both contracts gets them comma-joined, as in "A1001,B1001".
                // The allocation grows by 250 per performer, from 1000 to 2000.
                config.text(staffId(p, k)).text("nhsedi_cno").text(contracts).endRow();
                config.text(staffId(p, k)).text("nhsedi_alloc").text(std::to_string(1000 + 250 * k)).endRow();
            }
        // A site setting with a null staff id.
        config.null().text("nhsedi_site").text("RV1").endRow();
        count("staff_config", config.finish());

        Copy bands(conn_, "nhs_uda", "uda_id, uda_desc, uda_weight, date_from, date_to");
        for (const Band& b : kBands) {
            // Weights go through money(), so 1250 is written as 12.50.
            bands.number(b.id).text(b.desc).text(money(b.cents)).text(b.from);
            b.to ? bands.text(b.to) : bands.null();
            bands.endRow();
        }
        count("nhs_uda", bands.finish());
    }

    // Per practice: a recall list (a twentieth of its patients), a hygiene list (a quarter)
    // and a marketing list (half), and for the first practice an empty list.
    void lists() {
        // Membership is drawn patient by patient in practice order, so these draws depend only on
        // the patient and practice counts.
        Rng rng(o_.seed, kLists);
        Copy runs(
            conn_, "report_run",
            "run_id, practice_id, report_name, run_date, mailing_list, mailing_list_name, mailing_list_data");
        long id = 0;
        constexpr std::array<std::pair<const char*, long>, 3> kLists = {
            {{"Recall due", 20}, {"Hygiene overdue", 4}, {"Marketing list", 2}}};
        for (long p = 1; p <= o_.practices; ++p) {
            for (const auto& [name, oneIn] : kLists) {
                std::vector<long> members;
                std::string data;
                // The practice's patient range; the last practice runs to the end and takes any
                // remainder.
                for (long i = firstPatient(p); i < (p == o_.practices ? o_.patients : firstPatient(p + 1));
                     ++i)
                    if (rng.oneIn(oneIn)) {
                        members.push_back(i);
                        data += (data.empty() ? "" : ",") + patientId(i);
                    }
                // Run ids count from 1 across all practices, and the run date steps one day back
                // per id. Practice 1 gets ids 1 to 5, and with two practices, practice 2 gets ids
                // 6 to 9.
                runs.number(++id)
                    .number(p)
                    .text(name)
                    .text(isoDate(o_.until - days{id}) + " 08:30:00")
                    .text("t");
                runs.text(std::string(name) + " (" + std::to_string(members.size()) + ")")
                    .text(data)
                    .endRow();
                lists_.push_back({id, p, std::move(members)});
            }
            // A mailing list with no members, so that a campaign can meet an empty list.
            if (p == 1) {
                runs.number(++id)
                    .number(p)
                    .text("Lapsed patients")
                    .text(isoDate(o_.until) + " 16:40:00")
                    .text("t");
                runs.text("Lapsed patients (none found)").text("").endRow();
                lists_.push_back({id, p, {}});
            }
            // A report that is not a mailing list. It is flagged 'f', has a null name and data,
            // and is not added to lists_, so no campaign uses it.
            runs.number(++id)
                .number(p)
                .text("Daily takings")
                .text(isoDate(o_.until) + " 18:00:00")
                .text("f")
                .null()
                .null()
                .endRow();
        }
        count("report_run", runs.finish());
    }

    struct Batch {
        long id;
        sys_days sent;
        int hour, minute;
    };
    // scheduleId packs a YYYYMMDD date and a kind digit. schedule and cents are empty only for
    // kind 5.
    struct Answer {
        long scheduleId;
        std::optional<std::string> schedule;
        std::optional<long> cents;
    };
    // One claim as forEachClaim hands it over. The same object is reused for every claim, so a
    // callback must not keep a reference past its call.
    struct Claim {
        long fp17Id;
        long practice;
        std::string staff;
        std::string cno;
        int band;
        std::string completed;
        long patient;
        bool exempt;
        std::vector<Batch> batches;
        std::vector<Answer> answers;
    };

    // Claims over the two years up to the last day, in completion order. Every fortieth is
    // sent again a week later and every two-hundredth a third time; the NHS answers DAILYS the
    // day after the last sending and a payment schedule at the end of the following month.
    void forEachClaim(const std::function<void(const Claim&)>& use) const {
        // Each call starts a fresh generator on the claims stream. claims() walks this three
        // times, and the equal seeds make the three tables describe the same claims.
        Rng rng(o_.seed, kClaims);
        const long span = 731;
        const sys_days first = o_.until - days{span - 1};
        long batchId = 0;
        Claim c;
        for (long i = 0; i < o_.claims; ++i) {
            // Spreads the claims evenly over 731 days in completion order. With 200000 claims,
            // claim 100000 falls 365 days after the first day.
            const sys_days day = first + days{i * span / o_.claims};
            c.fp17Id = 1'000'001 + i;
            c.practice = rng.below(o_.practices) + 1;
            const int performer = static_cast<int>(rng.below(kPerformers));
            c.staff = staffId(c.practice, performer);
            const auto contracts = contractsOf(c.practice, performer);
            // Performer 2 picks one of its two contracts. The others have only one, and the draw
            // is still taken.
            c.cno = contracts[static_cast<size_t>(rng.below(static_cast<long>(contracts.size())))];
            const long b = rng.below(20);
            // Of 20 rolls: 0 to 9 give band 1, 10 to 14 band 2, 15 band 3, 16 to 17 band 4, 18
            // band 5, and 19 band 6.
            c.band = b < 10 ? 1 : b < 15 ? 2 : b == 15 ? 3 : b < 18 ? 4 : b == 18 ? 5 : 6;
            c.completed = ymd8(day);
            const long from = firstPatient(c.practice);
            const long to = c.practice == o_.practices ? o_.patients : firstPatient(c.practice + 1);
            c.patient = from + rng.below(to - from);
            c.exempt = rng.oneIn(6);
            // One claim in 200 is sent three times, and otherwise one in 40 is sent twice. The
            // second draw happens only when the first misses.
            const int sendings = rng.oneIn(200) ? 3 : rng.oneIn(40) ? 2 : 1;
            const sys_days submitted = day + days{rng.below(3)};
            c.batches.clear();
            for (int n = 0; n < sendings; ++n) {
                const sys_days sent = submitted + days{7 * n};
                // Resendings after the last day are dropped, and the first sending is clamped to
                // that day. Every claim therefore has at least one batch, which back() below
                // needs.
                if (n > 0 && sent > o_.until)
                    break;
                c.batches.push_back({++batchId, std::min(sent, o_.until), static_cast<int>(8 + rng.below(10)),
                                     static_cast<int>(rng.below(60))});
            }
            c.answers.clear();
            const sys_days last = c.batches.back().sent;
            const long weight = bandWeight(c.band, c.completed);
            // One claim in 17 gets no answer at all.
            if (!rng.oneIn(17)) {
                if (last + days{1} <= o_.until)
                    c.answers.push_back({std::stol(ymd8(last + days{1})) * 10 + 1, "DAILYS", weight});
                const sys_days paid = endOfNextMonth(last);
                if (paid <= o_.until && !rng.oneIn(53)) {
                    // One payment in 29 pays nothing. When the weight exceeds 100, one in 31 of
                    // the rest pays 100 less, and all others pay in full. The short-circuit order
                    // decides which draws are taken.
                    const long cents = rng.oneIn(29)                   ? 0
                                       : rng.oneIn(31) && weight > 100 ? weight - 100
                                                                       : weight;
                    c.answers.push_back(
                        {std::stol(ymd8(paid)) * 10 + 2, "SCHED" + ymd8(paid).substr(0, 6), cents});
                    // Now and then a third answer of kind 5, with no schedule text or amount.
                    if (rng.oneIn(61))
                        c.answers.push_back({std::stol(ymd8(paid)) * 10 + 5, std::nullopt, std::nullopt});
                }
            }
            use(c);
        }
    }

    void claims() {
        // One row per sending, with the submission time as YYYYMMDDHHMM.
        Copy detail(conn_, "nhs_fp17_detail", "fp17_id, practice_id, batch_id, date_submitted, patient_id");
        forEachClaim([&](const Claim& c) {
            for (const Batch& b : c.batches) {
                detail.number(c.fp17Id).number(c.practice).number(b.id);
                detail.text(ymd8(b.sent) + digits(b.hour, 2) + digits(b.minute, 2))
                    .text(patientId(c.patient))
                    .endRow();
            }
        });
        count("nhs_fp17_detail", detail.finish());

        Copy fields(conn_, "nhs_fp17", "fp17_id, practice_id, fp17_field, fp17_value");
        forEachClaim([&](const Claim& c) {
            const auto field = [&](const char* name, const std::string& value) {
                fields.number(c.fp17Id).number(c.practice).text(name).text(value).endRow();
            };
            field("staff_id", c.staff);
            field("complete_date", c.completed);
            field("band", std::to_string(c.band));
            field("cno", c.cno);
            // The patient charge is fixed per band: one amount for bands 1 and 4, one for band 3,
            // and one for the rest.
            field("patient_charge", c.band == 1 || c.band == 4 ? "26.80" : c.band == 3 ? "319.10" : "73.50");
            field("exemption", c.exempt ? "C" : "N");
        });
        count("nhs_fp17", fields.finish());

        Copy answers(conn_, "nhs_fp17_schedule", "fp17_id, practice_id, schedule_id, schedule, paid_udas");
        forEachClaim([&](const Claim& c) {
            for (const Answer& a : c.answers) {
                answers.number(c.fp17Id).number(c.practice).number(a.scheduleId).textOrNull(a.schedule);
                a.cents ? answers.text(money(*a.cents)) : answers.null();
                answers.endRow();
            }
        });
        count("nhs_fp17_schedule", answers.finish());
    }

    struct MailingList {
        long id;
        long practice;
        std::vector<long> members;
    };
    struct Campaign {
        long id;
        long practice;
        size_t type;
        long runId; // -1: all active patients
        sys_seconds date;
        bool pending;
    };
    // campaign points into the list passed to forEachMailing, so that list must outlive the
    // callbacks. A status of 0 with empty times marks the pending campaign.
    struct Mailing {
        long id;
        const Campaign* campaign;
        long patient;
        const char* method;
        char status; // 0: not sent yet
        std::optional<sys_seconds> sent, actioned;
        std::optional<long> document;
    };

    // Campaigns rotate over the practices, and each practice rotates over the four types. With two
    // practices, campaign 5 is practice 1's third campaign (News, sent to all active patients).
    // Campaign 9 is its fifth, a Reminders campaign that uses the practice's list at index 1,
    // which is run id 2.
    std::vector<Campaign> campaignList() const {
        std::vector<Campaign> list;
        for (long c = 1; c <= o_.campaigns; ++c) {
            // Practices take turns, and each goes through the four types in turn.
            const long round = (c - 1) / o_.practices;
            Campaign campaign{c,  (c - 1) % o_.practices + 1, static_cast<size_t>(round % 4), -1,
                              {}, c == o_.campaigns};
            // News goes to all active patients; the others to a list of the practice, in turn.
            if (kTypes[campaign.type].category != std::string_view("marketing")) {
                std::vector<long> own;
                for (const MailingList& l : lists_)
                    if (l.practice == campaign.practice)
                        own.push_back(l.id);
                // own is never empty, since lists() gives every practice at least three lists.
                campaign.runId = own[static_cast<size_t>(round / 4) % own.size()];
            }
            // Dates spread over the 700 days before the last day. With 24 campaigns, campaign 1 is
            // 700 days back and campaign 24 is 30 days back, each at 9:00 plus c % 60 minutes.
            campaign.date =
                sys_days{o_.until - days{700 - (c - 1) * 700 / o_.campaigns}} + hours{9} + minutes{c % 60};
            list.push_back(campaign);
        }
        return list;
    }

    // Recipients by their preference for the campaign's kind of message, from a point of
    // the list of candidates onwards, at most --recipients of them. Of sent messages six in
    // ten were read, two are pending and two bounced; letters stay sent. The newest campaign
    // has not been sent yet.
    void forEachMailing(const std::vector<Campaign>& campaigns,
                        const std::function<void(const Mailing&)>& use) const {
        // The generator restarts on the campaigns stream at each call. campaigns() walks this
        // three times and relies on identical output each time, including the document numbers
        // that continue from documentId_.
        Rng rng(o_.seed, kCampaigns);
        long mailingId = 0;
        long documentId = documentId_;
        for (const Campaign& c : campaigns) {
            std::vector<long> candidates;
            if (c.runId < 0) {
                // A practice's patients are contiguous from firstPatient, so the loop stops at the
                // first patient of another practice. Only patients with status 'A' qualify.
                for (long i = firstPatient(c.practice);
                     i < o_.patients && people_[static_cast<size_t>(i)].practice == c.practice; ++i)
                    if (people_[static_cast<size_t>(i)].status == 'A')
                        candidates.push_back(i);
            } else {
                for (const MailingList& l : lists_)
                    if (l.id == c.runId)
                        candidates = l.members;
            }
            // Starts at a random candidate and wraps around, so a campaign capped by --recipients
            // does not always take the lowest ids.
            const size_t start =
                candidates.empty() ? 0 : static_cast<size_t>(rng.below(static_cast<long>(candidates.size())));
            long n = 0;
            for (size_t k = 0; k < candidates.size() && n < o_.recipients; ++k) {
                const long patient = candidates[(start + k) % candidates.size()];
                // The campaign type indexes the preference keys directly, because kTypes and
                // kPrefKeys are in the same order.
                const std::uint8_t pref = people_[static_cast<size_t>(patient)].pref[c.type];
                if (pref == 0)
                    continue;
                // n counts only recipients who have a preference; patients without one are skipped
                // and not counted.
                ++n;
                Mailing m{++mailingId, &c, patient, kPrefValues[pref], 0, {}, {}, {}};
                if (!c.pending) {
                    const long roll = rng.below(10);
                    // The roll is drawn for every sent message, letters included. Letters are
                    // always 's'; other messages are read for rolls 0 to 5, sent for 6 to 7, and
                    // bounced for 8 to 9.
                    m.status = m.method == std::string_view("post") ? 's'
                               : roll < 6                           ? 'r'
                               : roll < 8                           ? 's'
                                                                    : 'b';
                    // Sent times step seven seconds per recipient, starting 20 minutes after the
                    // campaign.
                    m.sent = c.date + minutes{20} + seconds{7 * n};
                    if (m.status == 'r')
                        m.actioned = c.date + days{rng.below(6)} + hours{2} + minutes{n % 600};
                    else if (m.status == 'b')
                        m.actioned = c.date + hours{3} + seconds{11 * n};
                    // Emails and letters get a stored document copy numbered after the scans; sms
                    // messages get none.
                    if (m.method != std::string_view("sms"))
                        m.document = ++documentId;
                }
                use(m);
            }
        }
    }

    void campaigns() {
        const std::vector<Campaign> list = campaignList();
        // Indexed by campaign id, which starts at 1, so entry 0 stays unused.
        std::vector<long> messages(list.size() + 1, 0);
        // A first walk only counts messages, because the campaign rows that hold message_count are
        // written before the mailings.
        forEachMailing(list, [&](const Mailing& m) { ++messages[static_cast<size_t>(m.campaign->id)]; });
        campaignRows(list, messages);

        Copy mailings(conn_, "marketing_mailings",
                      "mailing_id, campaign_id, patient_id, mailing_method, mailing_status, mailing_ddate, "
                      "mailing_adate, mailing_document, target");
        forEachMailing(list, [&](const Mailing& m) {
            const Patient& p = people_[static_cast<size_t>(m.patient)];
            mailings.number(m.id).number(m.campaign->id).text(patientId(m.patient)).text(m.method);
            m.status ? mailings.text(std::string(1, m.status)) : mailings.null();
            m.sent ? mailings.text(timestamp(*m.sent)) : mailings.null();
            m.actioned ? mailings.text(timestamp(*m.actioned)) : mailings.null();
            m.document ? mailings.number(*m.document) : mailings.null();
            const std::string_view method = m.method;
            if (method == "email")
                p.email ? mailings.text(email(p, m.patient)) : mailings.null();
            else if (method == "sms")
                p.mobile ? mailings.text(mobile(m.patient)) : mailings.null();
            else
                mailings.text(std::to_string(m.patient % 150 + 1) + ' ' +
                              kStreets[static_cast<size_t>(m.patient) % kStreets.size()]);
            mailings.endRow();
        });
        count("marketing_mailings", mailings.finish());

        Copy store(conn_, "document_store", "doc_id, patient_id, doc_name, doc_path, doc_date");
        forEachMailing(list, [&](const Mailing& m) {
            if (!m.document)
                return;
            store.number(*m.document).text(patientId(m.patient));
            store.text("Campaign " + std::to_string(m.campaign->id) + ' ' + m.method);
            store.text("mailings/" + std::to_string(m.id) + ".html").text(timestamp(*m.sent)).endRow();
        });
        // Both runs into document_store are reported as one table.
        count("document_store", scans_ + store.finish());
    }

    void campaignRows(const std::vector<Campaign>& list, const std::vector<long>& messages) {
        Copy copy(
            conn_, "marketing_campaigns",
            "campaign_id, campaign_type, campaign_name, campaign_date, report_run_id, campaign_rpr, sms_doc, "
            "email_doc, postal_doc, email_subject, email_attachments, message_count, practice_id, "
            "campaign_deleted, mailing_result");
        for (const Campaign& c : list) {
            const CampaignType& type = kTypes[c.type];
            // Finds the first template of the campaign's category with the given media; for media
            // 2, a template of type 5 also counts. For Reminders, media 2 finds template 3 (type
            // 5), and for Recalls it finds template 6.
            const auto doc = [&](int media) -> std::optional<long> {
                for (const Template& t : kTemplates)
                    if (t.category == std::string_view(type.category) &&
                        (media == 2 ? t.media == 2 || t.type == 5 : t.media == media))
                        return t.id;
                return std::nullopt;
            };
            const year_month_day day{floor<days>(c.date)};
            const std::string name = std::string(type.type) + ' ' + digits(unsigned(day.month()), 2) + '/' +
                                     std::to_string(int(day.year())) + " #" + std::to_string(c.id);
            copy.number(c.id).text(type.type).text(name).text(timestamp(c.date)).number(c.runId);
            // Campaign 3 gives 250 + 3000 = 3250, written as 32.50.
            copy.text(money(250 + 1000 * (c.id % 5)));
            // The order of the sms_doc, email_doc and postal_doc columns.
            for (const int media : {3, 1, 2}) {
                const auto id = doc(media);
                id ? copy.number(*id) : copy.null();
            }
            copy.text(name).text("").number(messages[static_cast<size_t>(c.id)]).number(c.practice);
            // Every eleventh campaign is marked deleted.
            copy.text(c.id % 11 == 0 ? "t" : "f");
            // The unsent newest campaign has no result file.
            c.pending ? copy.null() : copy.text("send_report_" + std::to_string(c.id) + ".html");
            copy.endRow();
        }
        count("marketing_campaigns", copy.finish());
    }

    PGconn* conn_;
    // This is a reference, so the Options must outlive the Generator, as they do in generate().
    const Options& o_;
    // One entry per patient, at the patient's index, filled by patients() and read when writing
    // mailings.
    std::vector<Patient> people_;
    std::vector<MailingList> lists_;
    // The last document number used for scans, the first after which mailing copies are numbered.
    long documentId_ = 0;
    long long scans_ = 0;
};

// The tables this generator fills. The ', ' separators are relied on by the probe below and by
// string_to_array in generate().
constexpr const char* kTables =
    "practice, patient, patient_preferences, report_run, documents, documents_media_link, document_fields, "
    "document_store, marketing_campaigns, marketing_mailings, staff, staff_config, nhs_fp17_detail, "
    "nhs_fp17, "
    "nhs_fp17_schedule, nhs_uda";

void generate(PGconn* conn, const Options& options) {
    // The schema file is sent whole in one PQexec call, which runs several statements, before the
    // transaction starts.
    if (!options.schema.empty()) {
        std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(options.schema.c_str(), "rb"),
                                                           &std::fclose);
        if (!file)
            throw std::runtime_error("cannot read " + options.schema + ": " + std::strerror(errno));
        std::string sql;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;)
            sql.append(buffer, n);
        exec(conn, sql);
    }
    // Everything from here to the commit is one transaction, so a failure anywhere leaves the
    // tables, keys and indexes as they were.
    exec(conn, "begin");
    if (options.replace) {
        // restart identity also resets the sequences owned by the tables' columns.
        exec(conn, std::string("truncate ") + kTables + " restart identity");
    } else {
        // Builds "select 1 where false or exists (select 1 from practice) or ...", which returns a
        // row when any of the tables holds a row.
        std::string probe = "select 1 where false";
        const std::string tables = kTables;
        for (size_t at = 0; at < tables.size();) {
            const size_t end = std::min(tables.find(',', at), tables.size());
            probe += " or exists (select 1 from " + tables.substr(at, end - at) + ")";
            // Skips the comma and the space after it.
            at = end + 2;
        }
        if (PQntuples(exec(conn, probe).get()) > 0)
            throw std::runtime_error("the database already holds practice data; --replace empties it first");
    }

    // Loading into tables without keys and indexes and building them afterwards is several
    // times faster than keeping them up to date row by row. Keys that other tables' foreign
    // keys rely on stay.
    const std::string tables = std::string("string_to_array('") + kTables + "', ', ')::regclass[]";
    // Applies only for this transaction and gives memory to the key and index rebuilds.
    exec(conn, "set local maintenance_work_mem = '256MB'");
    std::vector<std::string> rebuild;
    // Runs the drop statement in the first column of each row at once, and keeps the re-create
    // statement from the second.
    const auto collect = [&](const std::string& sql) {
        const Result result = exec(conn, sql);
        for (int row = 0; row < PQntuples(result.get()); ++row) {
            exec(conn, PQgetvalue(result.get(), row, 0));
            rebuild.emplace_back(PQgetvalue(result.get(), row, 1));
        }
    };
    // Foreign keys go first. The third query keeps only keys that a remaining foreign key
    // references, so dropping these lets keys referenced only within these tables go too.
    collect("select format('alter table %s drop constraint %I', c.conrelid::regclass, c.conname), "
            "format('alter table %s add constraint %I %s', c.conrelid::regclass, c.conname, "
            "pg_get_constraintdef(c.oid)) "
            "from pg_constraint c where c.conrelid = any (" +
            tables + ") and c.contype = 'f'");
    // Plain indexes only; an index that backs a constraint stays with its constraint.
    collect("select format('drop index %s', i.indexrelid::regclass), pg_get_indexdef(i.indexrelid) "
            "from pg_index i where i.indrelid = any (" +
            tables +
            ") "
            "and not exists (select 1 from pg_constraint c where c.conindid = i.indexrelid)");
    // Primary and unique keys that no remaining foreign key points at, from these tables or any
    // other.
    collect(
        "select format('alter table %s drop constraint %I', c.conrelid::regclass, c.conname), "
        "format('alter table %s add constraint %I %s', c.conrelid::regclass, c.conname, "
        "pg_get_constraintdef(c.oid)) "
        "from pg_constraint c where c.conrelid = any (" +
        tables +
        ") and c.contype in ('p', 'u') "
        "and not exists (select 1 from pg_constraint r where r.contype = 'f' and r.confrelid = c.conrelid)");

    Generator generator(conn, options);
    generator.run();
    const auto started = steady_clock::now();
    // Rebuilt in reverse order: keys first, then indexes, then foreign keys, which need the keys
    // they reference.
    std::for_each(rebuild.rbegin(), rebuild.rend(), [&](const std::string& sql) { exec(conn, sql); });
    std::fprintf(stderr, "%-22s %15zu %7.2f s\n", "keys and indexes", rebuild.size(),
                 duration<double>(steady_clock::now() - started).count());
    // Rows came with their ids; new rows continue after them.
    exec(conn, "select setval(pg_get_serial_sequence('report_run', 'run_id'), greatest(max(run_id), 1)) from "
               "report_run");
    // greatest ignores a null, so an empty table's sequence is set to 1 instead of failing.
    exec(conn, "select setval(pg_get_serial_sequence('documents', 'doc_id'), greatest(max(doc_id), 1)) from "
               "documents");
    exec(conn, "select setval(pg_get_serial_sequence('document_store', 'doc_id'), greatest(max(doc_id), 1)) "
               "from document_store");
    exec(conn, "select setval(pg_get_serial_sequence('marketing_campaigns', 'campaign_id'), "
               "greatest(max(campaign_id), 1)) "
               "from marketing_campaigns");
    exec(conn, "select setval(pg_get_serial_sequence('marketing_mailings', 'mailing_id'), "
               "greatest(max(mailing_id), 1)) "
               "from marketing_mailings");
    exec(conn, "commit");
    // Runs after the commit and refreshes the planner statistics for the loaded rows.
    exec(conn, "analyze");

    // The summary on standard output: one table name and row count per line, tab-separated, in the
    // order written.
    for (const auto& [table, rows] : generator.counts)
        std::cout << table << '\t' << rows << '\n';
}

} // namespace

// Exits with 2 for bad options, 1 when connecting or generating fails, and 0 on success.
int runGenerate(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    const auto started = steady_clock::now();
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(options->db.c_str()), &PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        std::cerr << "practice-sim generate: " << PQerrorMessage(conn.get());
        return 1;
    }
    // Discards server notices, such as those raised while the schema file runs.
    PQsetNoticeProcessor(
        conn.get(), [](void*, const char*) {}, nullptr); // schema notices
    try {
        generate(conn.get(), *options);
    } catch (const std::exception& e) {
        std::cerr << "practice-sim generate: " << e.what();
        // A newline is added only when the message lacks one. The empty check comes first so that
        // the index stays in range.
        if (e.what()[0] && e.what()[std::strlen(e.what()) - 1] != '\n')
            std::cerr << '\n';
        return 1;
    }
    const double seconds = duration<double>(steady_clock::now() - started).count();
    std::fprintf(stderr, "practice-sim generate: done in %.2f s\n", seconds);
    return 0;
}
