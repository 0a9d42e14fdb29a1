// Writing small data sets and reading the corrected file back.
#include "support/data_set.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace obr::testing {

namespace {

// Seventeen significant digits are enough for any double to read back as the same value: 0.1 is
// written as 0.10000000000000001, while 45 stays 45.
std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

std::string raw_file_text(const std::string& header, const std::vector<RawRecord>& records) {
  std::string text = header + "\n";
  for (const RawRecord& r : records) {
    // INT_MIN stands for "not given", so any other count, 0 and negative ones included, goes into
    // the header even where it disagrees with the sample lines that follow.
    const int count =
        r.sample_count == INT_MIN ? static_cast<int>(r.samples.size()) : r.sample_count;
    text += std::to_string(r.kind) + " " + std::to_string(r.tilt) + " " +
            std::to_string(r.azimuth) + " 3 150 4 12 30\n";
    text += std::to_string(r.id) + " 2004 17 25 " + std::to_string(count) + " 50 8 1230\n";
    for (const auto& s : r.samples) {
      for (int k = 0; k < 5; ++k) text += (k ? " " : "") + number_text(s[k]);
      text += "\n";
    }
  }
  return text;
}

std::string ship_file_text(const std::vector<ShipLine>& lines) {
  std::string text;
  for (const ShipLine& s : lines) {
    text += "1 2 3 4 " + number_text(s.speed) + " " + number_text(s.heading) + " " +
            number_text(s.course) + "\n";
  }
  return text;
}

// The angle offset is the first value of the fourth line and the mode offset its fifth; the digits
// around them only fill the other places.
std::string control_file_text(const std::string& names_line, int file_number, double angle_offset,
                              int mode_offset) {
  return names_line + "\n" + std::to_string(file_number) + "\nparameters\n" +
         number_text(angle_offset) + " 1 2 3 " + std::to_string(mode_offset) + " 5 6\n";
}

void write_data_set(const WorkDir& dir, const std::vector<RawRecord>& records,
                    const std::vector<ShipLine>& ship, double angle_offset, int mode_offset) {
  // The names and the number here have to agree with the file names below: "abc de" and 7 go with
  // abcde007.raw and shipcr007.dat.
  dir.write("obr.inp", control_file_text("abc de", 7, angle_offset, mode_offset));
  dir.write("abcde007.raw", raw_file_text(HEADER_TEXT, records));
  dir.write("shipcr007.dat", ship_file_text(ship));
  dir.make_directory("corrected");
}

void write_generated_data_set(const WorkDir& dir, int records) {
  // The single quotes keep the shell from splitting a path that holds blanks.
  const std::string command = std::string("'") + OBR_SOURCE_DIR + "/bench/make_dataset' '" +
                              dir.path() + "' --records " + std::to_string(records);
  if (std::system(command.c_str()) != 0) throw std::runtime_error("make_dataset failed");
}

void copy_generated_data_set(const WorkDir& from, const WorkDir& to) {
  // Only the inputs are copied, so an output already present in `from` does not reach `to`.
  for (const char* name : {"obr.inp", GENERATED_RAW_FILE, GENERATED_SHIP_FILE}) {
    to.write(name, from.read(name));
  }
  to.make_directory("corrected");
}

std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      // The failure is not fatal: the caller still gets the lines before this one, and the
      // unfinished rest is left out.
      ADD_FAILURE() << "line without CR LF at byte " << pos;
      break;
    }
    std::string line = text.substr(pos, end - pos);
    // The search for CR LF passes over a lone line feed, which would then sit inside the line.
    EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in " << line;
    lines.push_back(line);
    pos = end + 2;
  }
  return lines;
}

std::vector<OutputRecord> output_records(const std::string& corrected_file) {
  std::vector<OutputRecord> records;
  std::vector<std::string> lines = crlf_lines(corrected_file);
  for (size_t k = 1; k < lines.size(); ++k) {
    // After the file's header line, the length alone tells the lines apart: 25 characters start a
    // record, 32 carry its id in the first three, and 42 are one sample. The last two need a
    // record already begun, since they change the latest one.
    if (lines[k].size() == 25) {
      records.push_back({0, lines[k].substr(6, 3), 0});
    } else if (lines[k].size() == 32 && !records.empty()) {
      records.back().id = std::stoi(lines[k].substr(0, 3));
    } else if (lines[k].size() == 42 && !records.empty()) {
      ++records.back().sample_lines;
    } else {
      ADD_FAILURE() << "unexpected line " << lines[k];
    }
  }
  return records;
}

std::string whole_lines_within(const std::string& text, size_t bytes) {
  // The search starts at bytes - 2, the last place where both CR and LF still fit. For
  // "ab\r\ncd\r\n" and 7 bytes it starts at 5, finds the pair at 2 and keeps 4 bytes; with 8 bytes
  // it keeps all. Below 2 the subtraction would wrap around, so the result is empty.
  const size_t feed = text.rfind("\r\n", bytes < 2 ? 0 : bytes - 2);
  return feed == std::string::npos || bytes < 2 ? std::string() : text.substr(0, feed + 2);
}

void write_one_triple_data_set(const WorkDir& dir) {
  const std::vector<RawRecord> records = {{2, 20, 45, 1, {{1, 2, 3, 4, 5}}},
                                          {0, 20, 45, 2, {{1, 2, 3, 4, 5}}},
                                          {1, 20, 45, 3, {{1, 2, 3, 4, 5}}}};
  // One ship line for each record, all with zero speed, heading and course.
  write_data_set(dir, records, std::vector<ShipLine>(3));
}

}  // namespace obr::testing
