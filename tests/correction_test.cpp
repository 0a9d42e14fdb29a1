// The motion correction on a store filled by hand: the triple walk's kind sequences, the
// missing-value test, the vector averaging and the correction formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "correction/angles.h"
#include "correction/sample_correction.h"
#include "correction/ship_motion.h"
#include "correction/triple_selection.h"
#include "store/record_store.h"

namespace obr {
namespace {

std::unique_ptr<RecordStore> empty_store() {
  return std::make_unique<RecordStore>();
}

struct Found {
  int i;
  char mode;
  bool operator==(const Found&) const = default;
};

// The triples the walk finds, stepping on by one record after each, as the driver does.
std::vector<Found> walk(const std::vector<int32_t>& kinds, int32_t offset = 0) {
  auto store = empty_store();
  for (size_t k = 0; k < kinds.size(); ++k) store->rec_kind[k + 1] = kinds[k];
  store->record_count = static_cast<int32_t>(kinds.size());
  std::vector<Found> found;
  WalkState state;
  while (find_next_triple(*store, offset, state)) {
    found.push_back({state.i, state.mode_letter == ModeLetter::h ? 'h' : 'l'});
    if (state.mode_letter == ModeLetter::h) {
      EXPECT_EQ(state.mode_offset, offset);
    }
    state.i += 1;
  }
  return found;
}

TEST(TripleSelection, KindSequences) {
  struct Case {
    std::vector<int32_t> kinds;
    std::vector<Found> expected;
  } cases[] = {
      {{2, 0}, {}},
      {{2, 0, 1}, {{1, 'l'}}},
      {{7, 7, 2, 0, 1}, {{3, 'l'}}},
      {{2, 0, 7}, {{1, 'l'}}},
      {{2, 7, 1}, {{1, 'l'}}},
      {{2, 7, 7, 2, 0, 1}, {{4, 'l'}}},
      {{4, 3, 7}, {{1, 'h'}}},
      {{4, 7, 5}, {{1, 'h'}}},
      {{4, 7, 7, 4, 3, 5}, {{4, 'h'}}},
      {{4, 4, 3, 5}, {}},
      {{2, 2, 0, 1}, {{2, 'l'}}},
      {{2, 0, 2, 0, 1}, {{1, 'l'}, {3, 'l'}}},
      {{2, 0, 1, 2, 0, 1}, {{1, 'l'}, {4, 'l'}}},
      {{4, 3, 5, 2, 0, 1, 4, 3, 5}, {{1, 'h'}, {4, 'l'}, {7, 'h'}}},
      {{2, 0, 1, 0, 1, 3, 5}, {{1, 'l'}}},
      {{2, 4, 3, 5}, {{2, 'h'}}},
      {{1, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(walk(c.kinds, 2), c.expected) << ::testing::PrintToString(c.kinds);
  }
}

TEST(TripleSelection, NeverLooksBeyondTheLoadedRecords) {
  auto store = empty_store();
  store->rec_kind[1] = 2;
  store->rec_kind[2] = 0;
  store->rec_kind[3] = 1;  // beyond record_count: not part of the data set
  store->record_count = 2;
  WalkState state;
  EXPECT_FALSE(find_next_triple(*store, 0, state));
}

void set_ship(RecordStore& store, int r, double speed, double heading, double course) {
  store.ship_speed[r] = speed;
  store.ship_heading[r] = heading;
  store.ship_course[r] = course;
}

TEST(ShipMotion, MissingValuesAreStrictlyBelowTheLimit) {
  auto store = empty_store();
  for (int r = 1; r <= 3; ++r) set_ship(*store, r, 1, 2, 3);
  EXPECT_FALSE(ship_values_missing(*store, 1));
  store->ship_speed[2] = -98.0;
  EXPECT_FALSE(ship_values_missing(*store, 1));
  store->ship_course[3] = -98.5;
  EXPECT_TRUE(ship_values_missing(*store, 1));
  store->ship_course[3] = 3;
  store->ship_heading[1] = -99;
  EXPECT_TRUE(ship_values_missing(*store, 1));
  EXPECT_FALSE(ship_values_missing(*store, 2));  // record 4's zeros are present values
}

ShipMotion average(double s1, double s2, double s3, double c1, double c2, double c3, double h1 = 0,
                   double h2 = 0, double h3 = 0) {
  auto store = empty_store();
  set_ship(*store, 1, s1, h1, c1);
  set_ship(*store, 2, s2, h2, c2);
  set_ship(*store, 3, s3, h3, c3);
  return average_ship_motion(*store, 1);
}

TEST(ShipMotion, AveragesVectorsNotAngles) {
  ShipMotion m = average(3, 3, 3, 350, 10, 0);
  EXPECT_NEAR(m.mean_speed, 2.9696, 0.00005);
  EXPECT_NEAR(m.mean_course, 0.0, 1e-6);
  m = average(2, 4, 0, 90, 90, 90);
  EXPECT_NEAR(m.mean_speed, 2.0, 1e-7);
  EXPECT_NEAR(m.mean_course, PI_SINGLE / 2, 1e-7);
  m = average(1, 1, 1, 0, 90, 180);
  EXPECT_NEAR(m.mean_speed, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(m.mean_course, M_PI / 2, 1e-6);
  m = average(0, 0, 0, 12, 200, 300, 350, 10, 0);
  EXPECT_EQ(m.mean_speed, 0.0);
  EXPECT_NEAR(m.mean_heading, 0.0, 1e-6);
  m = average(-2, -2, -2, 0, 0, 0);
  EXPECT_NEAR(std::abs(m.mean_course), M_PI, 1e-6);  // a negative speed points against its course
}

TEST(ShipMotion, SumsRecordTwoThenOneThenThree) {
  // Record i + 1 first: (0.1 + 1e16) - 1e16 is 0, where (1e16 - 1e16) + 0.1 would be 0.1.
  EXPECT_EQ(average(1e16, 0.1, -1e16, 0, 0, 0).mean_speed, 0.0);
  EXPECT_EQ(average(-1e16, 1e16, 0.1, 0, 0, 0).mean_speed, std::sqrt(0.1 / 3.0 * (0.1 / 3.0)));
}

struct Triple {
  std::unique_ptr<RecordStore> store = empty_store();
  Triple(std::vector<double> first, std::vector<double> second, std::vector<double> third) {
    const std::vector<double>* columns[] = {&first, &second, &third};
    for (int r = 1; r <= 3; ++r) {
      store->rec_line2[r][4] = static_cast<int32_t>(columns[r - 1]->size());
      for (size_t j = 0; j < columns[r - 1]->size(); ++j) {
        store->set_sample(r, j + 1, 0, (*columns[r - 1])[j]);
      }
    }
    store->record_count = 3;
  }
};

ShipMotion at_rest(double heading_degrees) {
  ShipMotion m;
  m.mean_heading = radians(heading_degrees);
  return m;
}

TEST(SampleCorrection, WorkedExampleOfModeL) {
  Triple t({0.5, 0.0}, {1.0, 2.0}, {3.0, -1.25});
  t.store->rec_line1[2][0] = 20;  // tilt of record i + 1
  t.store->rec_line1[3][1] = 35;  // azimuth of record i + 2
  for (int r = 1; r <= 3; ++r) set_ship(*t.store, r, 2, 0, 90);
  const ShipMotion m = average_ship_motion(*t.store, 1);
  correct_samples(*t.store, 1, ModeLetter::l, 0, m, 10.0);
  EXPECT_NEAR(t.store->corrected_north[1], 1.58522, 0.000005);
  EXPECT_NEAR(t.store->corrected_east[1], 0.87821, 0.000005);
  EXPECT_NEAR(t.store->corrected_north[2], -2.29810, 0.000005);
  EXPECT_NEAR(t.store->corrected_east[2], -1.34906, 0.000005);
}

TEST(SampleCorrection, RestingShipTurnsComponentsByTheHeading) {
  Triple t({9.0}, {1.5}, {2.5});
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 0.0);
  EXPECT_EQ(t.store->corrected_north[1], 2.5);  // along: record i + 2
  EXPECT_EQ(t.store->corrected_east[1], 1.5);   // across: record i + 1
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(90), 0.0);
  EXPECT_NEAR(t.store->corrected_north[1], -1.5, 1e-6 * 1.5);
  EXPECT_NEAR(t.store->corrected_east[1], 2.5, 1e-6 * 2.5);
}

TEST(SampleCorrection, BiasTermsByTilt) {
  Triple t({2.0}, {0.0}, {0.0});  // bias: record i in mode l
  t.store->rec_line1[2][0] = 30;
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 0.0);
  EXPECT_NEAR(t.store->corrected_north[1], 0.0, 1e-12);
  EXPECT_NEAR(t.store->corrected_east[1], 0.0, 1e-12);
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(90), 0.0);
  EXPECT_NEAR(t.store->corrected_north[1], 2.0, 1e-6);
  EXPECT_NEAR(t.store->corrected_east[1], 0.0, 1e-6);
}

TEST(SampleCorrection, ShipVelocityScaledByTheCosineOfTheTilt) {
  for (auto [tilt, expected] : {std::pair{0, -1.0}, {60, -0.5}}) {
    Triple t({0.0}, {0.0}, {0.0});
    t.store->rec_line1[2][0] = tilt;
    ShipMotion m;
    m.mean_speed = 1.0;
    correct_samples(*t.store, 1, ModeLetter::l, 0, m, 0.0);
    EXPECT_NEAR(t.store->corrected_north[1], expected, 1e-6);
    EXPECT_NEAR(t.store->corrected_east[1], 0.0, 1e-6);
  }
}

TEST(SampleCorrection, ModeHRolesAndTiltOffset) {
  // Mode h: along is record i, across i + 1, bias i + 2, azimuth from record i.
  Triple t({2.5}, {1.5}, {4.0});
  t.store->rec_line1[1][1] = 90;  // azimuth of record i
  correct_samples(*t.store, 1, ModeLetter::h, 0, at_rest(-90), 0.0);
  EXPECT_NEAR(t.store->corrected_north[1], 2.5, 1e-12);
  EXPECT_NEAR(t.store->corrected_east[1], 1.5, 1e-12);

  struct Case {
    int32_t offset;
    int tilt_record;
  } cases[] = {{-1, 1}, {0, 2}, {1, 3}, {2, 4}};
  for (const Case& c : cases) {
    Triple u({0.0}, {0.0}, {2.0});
    u.store->rec_line1[c.tilt_record][0] = 30;
    correct_samples(*u.store, 1, ModeLetter::h, c.offset, at_rest(90), 0.0);
    EXPECT_NEAR(u.store->corrected_north[1], 2.0, 1e-6) << "offset " << c.offset;
  }
  // An offset outside the store reads the tilt 0: no bias term at all.
  for (int32_t offset : {-5, 6000, 2147483647, -2147483647 - 1}) {
    Triple v({1.0}, {0.0}, {2.0});
    correct_samples(*v.store, 1, ModeLetter::h, offset, at_rest(0), 0.0);
    EXPECT_EQ(v.store->corrected_north[1], 1.0) << offset;
  }
}

TEST(SampleCorrection, AzimuthAddsTheOffsetBeforeConversion) {
  Triple t({0.0}, {0.0}, {1.0});
  t.store->rec_line1[3][1] = 355;
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 10.0);
  EXPECT_EQ(t.store->corrected_north[1], 1.0 * std::cos(radians(365.0)));
}

// The angles bit for bit against values computed outside the program, by Python's float
// arithmetic (IEEE double, the C library's cos, sin and atan2) on this machine:
//   P = struct.unpack('f', struct.pack('f', math.pi))[0]    # 0x1.921fb6p+1
//   radians(d) = d * P / 180.0                              # multiplied first, then divided
// At 5, 10 and 365 degrees d * (P / 180.0) is one unit in the last place larger, so a change
// in the order of the operations shows here.
TEST(Angles, DegreesTimesPiThenDividedBy180) {
  struct Case {
    double degrees;
    double radians;
  } cases[] = {
      {5.0, 0x1.6571855555555p-4}, {10.0, 0x1.6571855555555p-3},  {12.5, 0x1.becde6aaaaaabp-3},
      {90.0, 0x1.921fb6p+0},       {365.0, 0x1.97b57c1555555p+2}, {-90.0, -0x1.921fb6p+0},
  };
  for (const Case& c : cases) EXPECT_EQ(radians(c.degrees), c.radians) << c.degrees;
}

// math.cos(radians(d)) and math.sin(radians(d)) for the beam azimuth d (the record's azimuth
// plus the offset) of a resting ship heading north, whose components are then exactly the
// cosine and the sine: along 1, across 0, no bias.
TEST(Angles, CorrectionTurnsByTheAzimuthBitForBit) {
  struct Case {
    int32_t azimuth;
    double offset;
    double north;
    double east;
  } cases[] = {
      {5, 0.0, 0x1.fe0d3b3fafeddp-1, 0x1.64fd6c32668c0p-4},
      {0, 10.0, 0x1.f838b8c0d325cp-1, 0x1.63a1a8850f3e1p-3},
      {355, 10.0, 0x1.fe0d3abcc96e4p-1, 0x1.64fd9af3f959dp-4},
  };
  for (const Case& c : cases) {
    Triple t({0.0}, {0.0}, {1.0});
    t.store->rec_line1[3][1] = c.azimuth;
    correct_samples(*t.store, 1, ModeLetter::l, 0, ShipMotion{}, c.offset);
    EXPECT_EQ(t.store->corrected_north[1], c.north) << c.azimuth << " + " << c.offset;
    EXPECT_EQ(t.store->corrected_east[1], c.east) << c.azimuth << " + " << c.offset;
  }
}

// The mean heading of headings 5, 10 and 12.5 degrees (records 1, 2, 3), summed record 2,
// then 1, then 3:
//   n = (cos(radians(10)) * 1.0 + cos(radians(5)) * 1.0 + cos(radians(12.5)) * 1.0) / 3.0
//   e = the same with sin;  math.atan2(e, n) = 0x1.47ad7196a4224p-3
// (with d * (P / 180.0) it would be 0x1.47ad7196a4225p-3).
TEST(Angles, MeanHeadingBitForBit) {
  EXPECT_EQ(average(0, 0, 0, 0, 0, 0, 5.0, 10.0, 12.5).mean_heading, 0x1.47ad7196a4224p-3);
}

TEST(SampleCorrection, LeavesEntriesAboveTheCountAsTheyWere) {
  Triple t({1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0});
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 0.0);
  EXPECT_EQ(t.store->corrected_north[3], 1.0);
  t.store->rec_line2[1][4] = 1;
  for (int r = 1; r <= 3; ++r) t.store->set_sample(r, 1, 0, 5.0);
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 0.0);
  EXPECT_EQ(t.store->corrected_north[1], 5.0);
  EXPECT_EQ(t.store->corrected_north[3], 1.0);
  t.store->rec_line2[1][4] = -4;
  t.store->set_sample(3, 1, 0, 8.0);
  correct_samples(*t.store, 1, ModeLetter::l, 0, at_rest(0), 0.0);
  EXPECT_EQ(t.store->corrected_north[1], 5.0);
}

}  // namespace
}  // namespace obr
