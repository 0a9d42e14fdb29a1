// Test support: small data sets written as the instruments write them, and the corrected file
// read back as a list of records.
#pragma once

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "support/program_run.h"

namespace obr::testing {

struct RawRecord {
  int kind = 7;
  int tilt = 20;
  int azimuth = 0;
  int id = 0;  // the first value of the second header line, to find the record in the output
  std::vector<std::array<double, 5>> samples;
  int sample_count = INT_MIN;  // the count written, when it is not samples.size()
};

struct ShipLine {
  double speed = 0.0;
  double heading = 0.0;
  double course = 0.0;
};

// The raw record file's text: the header line, then each record's two header lines and its
// sample lines.
std::string raw_file_text(const std::string& header, const std::vector<RawRecord>& records);
std::string ship_file_text(const std::vector<ShipLine>& lines);
std::string control_file_text(const std::string& names_line, int file_number, double angle_offset,
                              int mode_offset);

// The header text of the raw record files written here, and the corrected file's first line
// for them: the text padded to its 55 columns.
inline constexpr char HEADER_TEXT[] = "test data set";
inline const std::string HEADER_LINE = HEADER_TEXT + std::string(55 - 13, ' ') + "\r\n";

// Writes obr.inp (names "abc de", file number 7), abcde007.raw, shipcr007.dat and corrected/.
void write_data_set(const WorkDir& dir, const std::vector<RawRecord>& records,
                    const std::vector<ShipLine>& ship, double angle_offset = 0.0,
                    int mode_offset = 0);
inline constexpr char OUTPUT_FILE[] = "corrected/abcde007.raw";

// A data set as bench/make_dataset makes it (5000 records of 110 samples at full size), in
// `dir`: obr.inp, stnab042.raw, shipcr042.dat and corrected/.
void write_generated_data_set(const WorkDir& dir, int records = 5000);
inline constexpr char GENERATED_RAW_FILE[] = "stnab042.raw";
inline constexpr char GENERATED_SHIP_FILE[] = "shipcr042.dat";
inline constexpr char GENERATED_OUTPUT_FILE[] = "corrected/stnab042.raw";
// Writes the inputs of the generated data set in `from` into `to`, with an empty corrected/.
void copy_generated_data_set(const WorkDir& from, const WorkDir& to);

// A record of the corrected file: its id and the azimuth columns 7-9 of header line 1.
struct OutputRecord {
  int id;
  std::string azimuth;
  int sample_lines;
  bool operator==(const OutputRecord&) const = default;
};
std::vector<OutputRecord> output_records(const std::string& corrected_file);

// The lines of a file written with CR LF line ends; fails the test on any other line end.
std::vector<std::string> crlf_lines(const std::string& text);

// The longest run of whole lines, each ending in CR LF, within the first `bytes` of `text`:
// what a file cut back to its last whole line holds after a write stopped there.
std::string whole_lines_within(const std::string& text, size_t bytes);

// Writes the data set of write_data_set with one triple of mode l, one sample each, and its
// three ship lines.
void write_one_triple_data_set(const WorkDir& dir);

}  // namespace obr::testing
