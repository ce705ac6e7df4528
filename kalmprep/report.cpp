/*
 * Turns the problems and the outcome of a run into single lines of text, without line ends.
 * report_problems goes through the list once, hands detail lines to the sink until a limit is met,
 * and closes with totals from the counts taken on the same walk. The other functions reachable
 * from outside each build one string from a prepared_dictionary. An empty string from
 * refusal_report means that there are entries to write. Nothing is kept between calls.
 */
#include "kalmprep/report.h"

#include "dict/format.h"

namespace {

std::string detail_line(const problem& p, const std::string& name, const report_style& style) {
    const std::string text = problem_text(p, style.replacement);
    // Relies on the order of the enum: the kinds from PROBLEM_INDEX_SIZE on are about the index,
    // so a new kind must be added on the right side of it.
    const bool of_index = p.kind >= PROBLEM_INDEX_SIZE;
    // An index problem may still point at a line of the text; the index name then leads and the
    // place in the text follows in brackets, as in "(words.txt:12)".
    if (of_index && p.line > 0) return style.index_name + ": " + text + " (" + name + ":" + std::to_string(p.line) + ")";
    const std::string& file = of_index ? style.index_name : name;
    if (p.line > 0) return file + ":" + std::to_string(p.line) + ": " + text;
    return "kalmprep: " + file + ": " + text;
}

}  // namespace

void report_problems(const std::vector<problem>& problems, const std::string& name, const report_style& style,
                     const report_sink& say) {
    int64_t count[PROBLEM_KINDS] = {};
    // Points into problems, so the summaries need no copies.
    const problem* first[PROBLEM_KINDS] = {};
    int64_t shown_in_all = 0;
    int64_t shown[PROBLEM_KINDS] = {};
    for (const problem& p : problems) {
        // Counted before either limit is looked at, so that the totals include what is not shown.
        if (count[p.kind]++ == 0) first[p.kind] = &p;
        if (style.quiet || shown[p.kind] >= DETAILS_PER_KIND) continue;
        if (style.details_in_all > 0 && shown_in_all >= style.details_in_all) continue;
        say(detail_line(p, name, style));
        ++shown[p.kind];
        ++shown_in_all;
    }
    if (style.quiet) {
        for (int k = 0; k < PROBLEM_KINDS; ++k)
            if (count[k])
                say("kalmprep: " + (k >= PROBLEM_INDEX_SIZE ? style.index_name : name) + ": " +
                    problem_summary(*first[k], count[k], style.replacement));
        return;
    }
    // The rest in one line, with the count of each kind that has more.
    int64_t hidden = 0;
    std::string kinds;
    for (int k = 0; k < PROBLEM_KINDS; ++k) {
        // Also skips kinds that never occurred (0 equals 0), whose first is still null.
        if (count[k] == shown[k]) continue;
        hidden += count[k] - shown[k];
        // The summary gets the full count, not the hidden part: with 25 of a kind and 20 shown,
        // hidden grows by 5 but the text speaks of 25.
        kinds += (kinds.empty() ? "" : "; ") + problem_summary(*first[k], count[k], style.replacement);
    }
    if (hidden)
        say("kalmprep: " + name + ": and " + count_of(hidden, "more problem", "more problems") + " not shown (in all: " +
            kinds + ")");
}

std::string encoding_report(const prepared_dictionary& d, const std::string& name) {
    std::string why;
    switch (d.reason) {
    case REASON_FORCED: why = "as --encoding says"; break;
    case REASON_BOM: why = "its byte-order mark says so"; break;
    case REASON_ASCII: why = "it is plain ASCII, the same in every encoding"; break;
    case REASON_MAJORITY: {
        const encoding_tally& t = d.tally;
        const bool ks = d.encoding == ENCODING_EUC_KR;
        // The tally of the encoding that was picked comes first in the sentence, whichever of the
        // two it is.
        const int64_t chosen = ks ? t.valid_ks : t.valid_utf8, other = ks ? t.valid_utf8 : t.valid_ks;
        why = "of " + count_of(t.non_ascii, "line", "lines") + " with non-ASCII bytes, " + std::to_string(chosen) +
              " " + (chosen == 1 ? "is" : "are") + " valid " + encoding_name(d.encoding) + ", " +
              std::to_string(other) + " valid " + (ks ? "UTF-8" : "EUC-KR");
        break;
    }
    }
    return "kalmprep: " + name + " read as " + encoding_name(d.encoding) + ": " + why;
}

std::string refusal_report(const prepared_dictionary& d, const std::string& name) {
    const std::string nothing = "; nothing written";
    switch (d.status) {
    case REFUSED_BINARY:
        return "kalmprep: " + name +
               " holds NUL bytes: binary data or UTF-16 without a byte-order mark, no word list (give --encoding "
               "utf-16le or utf-16be for UTF-16)" +
               nothing;
    case REFUSED_UTF32: return "kalmprep: " + name + " is UTF-32, which kalmprep does not read: convert it to UTF-8" + nothing;
    case REFUSED_TOO_BIG:
        return "kalmprep: the dictionary text would be " + std::to_string(d.text_size) +
               " bytes; the index holds signed 32-bit offsets, so the text must stay below 2 GiB (" +
               std::to_string(MAX_TEXT_FILE_SIZE) + " bytes)" + nothing;
    case REFUSED_TOO_MANY_LINES: return "kalmprep: " + name + " has more than 4294967294 lines" + nothing;
    case REFUSED_OTHER_SEPARATOR: return "kalmprep: " + name + ": " + problem_text(d.other_separator) + nothing;
    // Leaves the switch for the check below, since a list can be prepared and still yield no
    // entry.
    case PREPARED: break;
    }
    if (d.entries == 0)
        return "kalmprep: " + name + ": " + (d.left_out > 0 ? "every line was left out" : "no entries") + nothing;
    return "";
}

std::string written_report(const prepared_dictionary& d, const std::string& where) {
    return "kalmprep: " + count_of(d.entries, "entry", "entries") + " written to " + where + ", " +
           count_of(d.left_out, "line", "lines") + " left out";
}
