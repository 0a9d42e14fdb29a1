// The forms of the report: none, one line of counts for each data set, or those lines with
// one more line for every dropped triple.
#pragma once

namespace obr {

enum class ReportForm { none, counts, long_form };

}  // namespace obr
