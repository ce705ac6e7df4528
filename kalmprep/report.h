// The lines kalmprep says about a run, worded once for the terminal and
// the browser page alike: the details of each kind of problem up to a
// screenful, then how many more; the choice of encoding; why nothing was
// written; what was.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kalmprep/prepare.h"
#include "kalmprep/problems.h"

// Detail lines of one kind of problem shown before only the count of
// the rest is given: a screenful.
const int DETAILS_PER_KIND = 20;

// Takes one line of the report, without its line end.
typedef std::function<void(const std::string& line)> report_sink;

struct report_style {
    bool quiet = false;      // the count of each kind only, no details
    int details_in_all = 0;  // at most this many details of all kinds together; 0: no limit
    unsigned char replacement = '?';
    std::string index_name;  // the file that problems of the index are about
};

// Reports the problems (in line order) of the file name: "NAME:LINE:
// text" for each detail, DETAILS_PER_KIND at most of each kind, then one
// line with the count of those not shown and of each kind they are of;
// quiet, only a line with the count of each kind.  Calls say once a
// line; changes nothing else.
void report_problems(const std::vector<problem>& problems, const std::string& name, const report_style& style,
                     const report_sink& say);

// "kalmprep: NAME read as UTF-8: why".
std::string encoding_report(const prepared_dictionary& d, const std::string& name);

// Why nothing of d is written ("kalmprep: ...; nothing written"), or ""
// when it has entries to write.
std::string refusal_report(const prepared_dictionary& d, const std::string& name);

// "kalmprep: N entries written to WHERE, M lines left out".
std::string written_report(const prepared_dictionary& d, const std::string& where);
