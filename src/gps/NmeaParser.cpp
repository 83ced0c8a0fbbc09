/*
 * Turns a stream of received bytes into NMEA sentences and fires the owner's callbacks with the
 * decoded values. Feed finds each line from its last "$" to the "\n", keeping an unfinished tail
 * in pending_ between calls. HandleSentence checks the optional checksum and splits the fields
 * after the address, and Dispatch sends standard sentences to their handlers by the three-letter
 * id; any other sentence goes to OnUnhandled. State carried between sentences includes the GSV
 * counter and satellite table, the used-in-fix flags from the last GSA, the route being assembled
 * from RTE parts in GarminUSBWaypointsList, and the last BOD bearings. The nmea namespace holds
 * the checksum, coordinate and time codecs, which are also used outside this parser.
 */
#include "gps/NmeaParser.h"

#include "base/Cp1252.h"
#include "base/Numbers.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace trevanix {

namespace {

using Fields = std::span<const std::string_view>;

// Times of day are passed on as fractions of a day.
constexpr double kSecondsPerDay = 86400.0;
// Day number of 30 December 1899 on the Julian day scale: day 0 of our date-times.
constexpr qint64 kDateTimeEpochJulianDay = 2415019;

// The field, or an empty text when the sentence is shorter.
std::string_view At(Fields f, size_t i) { return i < f.size() ? f[i] : std::string_view(); }

// TryStrToInt's result is accepted only if it fits in int32; "3000000000" fails.
bool ParseInt(std::string_view s, int& out) {
  const auto v = TryStrToInt(s);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return false;
  out = int(*v);
  return true;
}

bool ParseNumber(std::string_view s, double& out) {
  const auto v = TryStrToFloat(s);
  if (!v) return false;
  out = *v;
  return true;
}

// Empty or unparsable gives 0.
double SafeNumber(std::string_view s) {
  double v = 0;
  return ParseNumber(s, v) ? v : 0;
}

// Optional numeric field: empty is "none" (true, has=false); text that is not a number fails.
bool OptionalNumber(std::string_view s, double& out, bool& has) {
  has = false;
  out = 0;
  if (s.empty()) return true;
  if (!ParseNumber(s, out)) return false;
  has = true;
  return true;
}

// Empty gives -1 and succeeds; a negative number fails. An empty GGA quality therefore maps to no
// fix, and an empty satellite count is shown as 0.
bool OptionalInt(std::string_view s, int& out) {
  out = -1;
  if (s.empty()) return true;
  return ParseInt(s, out) && out >= 0;
}

// Field bytes are decoded as Windows-1252.
QString Text(std::string_view s) { return DecodeCp1252(QByteArrayView(s.data(), qsizetype(s.size()))); }

// Latitude from fields i, i+1 and longitude from i+2, i+3; both 0 unless all four are good.
bool Position(Fields f, size_t i, double& lat, double& lon) {
  // Both values are zeroed first, so any failure leaves 0, 0 and never a half-parsed position.
  lat = lon = 0;
  double a = 0, b = 0;
  if (!nmea::ParseCoordinate(At(f, i), At(f, i + 1), 'S', a) ||
      !nmea::ParseCoordinate(At(f, i + 2), At(f, i + 3), 'E', b))
    return false;
  lat = a;
  lon = b;
  return true;
}

// A position whose four fields are all empty is no position; one that holds anything else
// must be a good one, or the sentence is bad.
bool PositionIsBad(Fields f, size_t i, bool hasPosition) {
  if (hasPosition) return false;
  return !At(f, i).empty() || !At(f, i + 1).empty() || !At(f, i + 2).empty() || !At(f, i + 3).empty();
}

// Example: 12:00:00 gives 43200 / 86400 = 0.5; an invalid time gives 0.
double TimeValue(const TNmeaTime& t) { return t.Valid ? t.SecondsOfDay() / kSecondsPerDay : 0; }

// ddmmyy -> days since 30 December 1899; 0 when it is not a date. Two-digit years below 80
// are 20xx, the others 19xx.
double DateValue(std::string_view s) {
  // Only the first six characters are read. A year of 79 becomes 2079 and 80 becomes 1980; day 31
  // in month 2 is no valid QDate and gives 0.
  if (s.size() < 6) return 0;
  int d = 0, m = 0, y = 0;
  if (!ParseInt(s.substr(0, 2), d) || !ParseInt(s.substr(2, 2), m) || !ParseInt(s.substr(4, 2), y)) return 0;
  const QDate date(y < 80 ? 2000 + y : 1900 + y, m, d);
  if (!date.isValid()) return 0;
  return double(date.toJulianDay() - kDateTimeEpochJulianDay);
}

// Fix quality digit of GGA: 1 GPS, 3 PPS; 2 DGPS, 4 RTK fixed, 5 RTK float; everything else
// (0 invalid, 6 estimated, 7 manual, 8 simulation) is no fix.
TGPSQuality QualityOf(int code) {
  switch (code) {
    case 1: case 3: return gqGPS;
    case 2: case 4: case 5: return gqDGPS;
    default: return gqNoFix;
  }
}

// Packs three characters into one 24-bit number. Because it is constexpr, IdCode("GGA") can serve
// as a case label in Dispatch.
constexpr uint32_t IdCode(const char* id) {
  return (uint32_t(uint8_t(id[0])) << 16) | (uint32_t(uint8_t(id[1])) << 8) | uint32_t(uint8_t(id[2]));
}

}  // namespace

// Multiplies a speed in knots into the chosen unit; an enum value outside the three cases leaves
// it unchanged.
double SpeedFactor(TSpeedUnit unit) {
  switch (unit) {
    case suKm: return 1.852;       // km/h per knot
    case suMiles: return 1.150779; // mph per knot
    case suKnots: return 1.0;
  }
  return 1.0;
}

// The same factors for a distance in nautical miles.
double DistanceFactor(TDistanceUnit unit) {
  switch (unit) {
    case duKm: return 1.852;
    case duMiles: return 1.150779;
    case duNm: return 1.0;
  }
  return 1.0;
}

// Example: "123456.25" gives Fraction 25 with 2 digits, so 12*3600 + 34*60 + 56 + 0.25 = 45296.25.
double TNmeaTime::SecondsOfDay() const {
  double s = Hour * 3600.0 + Minute * 60.0 + Second;
  if (FractionDigits > 0) s += double(Fraction) / std::pow(10.0, FractionDigits);
  return s;
}

namespace nmea {

// XOR of every byte between "$" and "*", as two uppercase hex digits; "AB" gives 0x41 ^ 0x42 =
// "03".
std::string Checksum(std::string_view body) {
  uint8_t x = 0;
  for (char c : body) x ^= uint8_t(c);
  static const char kHex[] = "0123456789ABCDEF";
  return {kHex[x >> 4], kHex[x & 15]};
}

// The checksum covers the Windows-1252 bytes of the body.
QString WithChecksum(QStringView body) {
  const QByteArray bytes = EncodeCp1252(body);
  const std::string cs = Checksum(std::string_view(bytes.constData(), size_t(bytes.size())));
  return QLatin1Char('$') + body.toString() + QLatin1Char('*') + QString::fromLatin1(cs.data(), 2);
}

// The letter given is the one that makes the result negative. Position passes 'S' for latitude and
// 'E' for longitude, so north and west come out positive and south and east negative. Example:
// "4807.038" with "N" and 'S' gives 48 + 7.038/60 = 48.1173.
bool ParseCoordinate(std::string_view value, std::string_view hemisphere, char negativeLetter, double& degrees) {
  degrees = 0;
  if (value.empty() || hemisphere.empty()) return false;
  const char h = char(std::toupper(uint8_t(hemisphere.front())));
  const char positiveLetter = negativeLetter == 'S' ? 'N' : 'W';
  if (h != negativeLetter && h != positiveLetter) return false;
  // Degrees and minutes are digits with one decimal point at most: no sign, exponent or blank.
  bool digits = false, point = false;
  for (char c : value) {
    if (c == '.' && !point)
      point = true;
    else if (c >= '0' && c <= '9')
      digits = true;
    else
      return false;
  }
  double v = 0;
  if (!digits || !ParseNumber(value, v)) return false;
  const double whole = std::trunc(v / 100.0);
  const double minutes = v - whole * 100.0;
  const double d = whole + minutes / 60.0;
  const double limit = negativeLetter == 'S' ? 90.0 : 180.0;
  // The negated comparisons also reject NaN.
  if (!(minutes < 60.0) || !(d <= limit)) return false;
  degrees = h == negativeLetter ? -d : d;
  return true;
}

// Expects hhmmss with an optional "." and digits after it. Second 60 is allowed. Any bad character
// returns a fresh TNmeaTime, so fields already set are discarded.
TNmeaTime ParseTime(std::string_view s) {
  TNmeaTime t;
  if (s.size() < 6) return t;
  for (size_t i = 0; i < 6; ++i)
    if (s[i] < '0' || s[i] > '9') return t;
  t.Hour = (s[0] - '0') * 10 + (s[1] - '0');
  t.Minute = (s[2] - '0') * 10 + (s[3] - '0');
  t.Second = (s[4] - '0') * 10 + (s[5] - '0');
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 60) return TNmeaTime{};
  if (s.size() > 6) {
    if (s[6] != '.') return TNmeaTime{};
    for (size_t i = 7; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return TNmeaTime{};
      // Digits past the ninth are still checked but not added.
      if (t.FractionDigits < 9) {  // nanoseconds are as fine as any receiver goes
        t.Fraction = t.Fraction * 10 + uint32_t(s[i] - '0');
        ++t.FractionDigits;
      }
    }
  }
  t.Valid = true;
  return t;
}

}  // namespace nmea

TNmeaParser::TNmeaParser() = default;
TNmeaParser::~TNmeaParser() = default;

// Satellite table, views and used-in-fix flags are kept; only the partial line and the GSV and RTE
// sequence positions start over.
void TNmeaParser::ResetFraming() {
  pending_.clear();
  gsvCounter_ = 0;
  rteExpected_ = 0;
}

void TNmeaParser::RegisterSatelliteView(TSatelliteView* view) {
  // Null and an already registered view are ignored.
  if (view && std::find(views_.begin(), views_.end(), view) == views_.end()) views_.push_back(view);
}

void TNmeaParser::UnregisterSatelliteView(TSatelliteView* view) {
  views_.erase(std::remove(views_.begin(), views_.end(), view), views_.end());
}

void TNmeaParser::ClearSatelliteViews() { views_.clear(); }

bool TNmeaParser::UsedInFix(int n) const { return n >= 0 && n < kSatelliteSlots && usedInFix_[size_t(n)]; }

void TNmeaParser::Feed(const char* data, size_t size) {
  const char* p = data;
  const char* const end = data + size;
  auto handleLine = [this](const char* dollar, const char* lf) {
    std::string_view body(dollar + 1, size_t(lf - dollar - 1));
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (body.size() <= kMaxPending) HandleSentence(body);
  };

  // A sentence begun in an earlier call is still pending. If a "$" comes before the next "\n", the
  // pending text is dropped and this data is scanned afresh. Example: pending "$GPGGA,1" followed
  // by "23\r\n" is joined into "$GPGGA,123\r" and handled.
  if (!pending_.empty() && p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = lf ? lf : end;
    if (std::memchr(p, '$', size_t(stop - p))) {
      pending_.clear();  // a new sentence starts before the pending one ended
    } else if (!lf) {
      // A tail that would grow beyond kMaxPending is thrown away whole.
      if (pending_.size() + size_t(end - p) > kMaxPending)
        pending_.clear();
      else
        pending_.append(p, size_t(end - p));
      return;
    } else {
      joined_.assign(pending_);
      joined_.append(p, size_t(lf - p));
      pending_.clear();
      handleLine(joined_.data(), joined_.data() + joined_.size());
      p = lf + 1;
    }
  }
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!lf) {
      // The last "$" of the tail starts the sentence kept for the next call.
      const char* dollar = static_cast<const char*>(memrchr(p, '$', size_t(end - p)));
      if (dollar && size_t(end - dollar) <= kMaxPending) pending_.assign(dollar, size_t(end - dollar));
      return;
    }
    // Only the last "$" before the newline counts, so junk or a broken sentence earlier on the
    // same line is skipped.
    if (const char* dollar = static_cast<const char*>(memrchr(p, '$', size_t(lf - p)))) handleLine(dollar, lf);
    p = lf + 1;
  }
}

void TNmeaParser::HandleSentence(std::string_view body) {
  // Bodies shorter than 7 characters are dropped.
  if (body.size() < 7) return;
  // Without a "*" the sentence is accepted unchecked. With one, two matching hex digits must
  // follow in either case, and anything after them is ignored.
  if (const size_t star = body.find('*'); star != std::string_view::npos) {
    const std::string cs = nmea::Checksum(body.substr(0, star));
    // Receivers write the digits in either case.
    if (body.size() < star + 3 || std::toupper(uint8_t(body[star + 1])) != cs[0] ||
        std::toupper(uint8_t(body[star + 2])) != cs[1])
      return;
    body = body.substr(0, star);
  }
  const size_t comma = body.find(',');
  if (comma == std::string_view::npos) return;

  std::array<std::string_view, kMaxFields> fields;
  size_t count = 0;
  const char* p = body.data() + comma + 1;
  const char* const end = body.data() + body.size();
  // The text after the first comma always yields at least one field, even an empty one. Splitting
  // stops at kMaxFields, and any text after that last field's comma is dropped.
  for (;;) {
    const char* c = static_cast<const char*>(std::memchr(p, ',', size_t(end - p)));
    fields[count++] = std::string_view(p, size_t((c ? c : end) - p));
    if (!c || count == fields.size()) break;
    p = c + 1;
  }
  ++checkedSentences_;
  Dispatch(body.substr(0, comma), Fields(fields.data(), count));
}

// While ReportPending is already set, later statuses are not copied, so the first one since the
// flag was last cleared is the one kept.
void TNmeaParser::MarkHandled() {
  if (!ReportPending) {
    ReportedStatus = CurrentStatus;
    ReportPending = true;
  }
}

void TNmeaParser::Dispatch(std::string_view address, Fields f) {
  CurrentStatus = nsValidNMEA;
  // A standard address is a two-letter talker and a three-letter id. Proprietary sentences
  // ("P" + maker + type) share letters with standard ids ($PGRMC, $PMGNRMB) and never
  // reach their handlers.
  if (address.size() == 5 && address[0] != 'P') {
    // GGA, RMC, GLL and BOD report whether the sentence was good. A bad one leaves the status
    // unlatched; the other handlers are always counted.
    bool bookkeeping = true;
    switch (IdCode(address.data() + 2)) {
      case IdCode("GGA"): bookkeeping = HandleGGA(f); break;
      case IdCode("RMC"): bookkeeping = HandleRMC(f); break;
      case IdCode("GLL"): bookkeeping = HandleGLL(f); break;
      case IdCode("GSA"): HandleGSA(f); break;
      case IdCode("GSV"): HandleGSV(f); break;
      case IdCode("RMB"): HandleRMB(f); break;
      case IdCode("BOD"): bookkeeping = HandleBOD(f); break;
      case IdCode("BWC"):
      case IdCode("BWR"): HandleBWC(f); break;
      case IdCode("RTE"): HandleRTE(f); break;
      case IdCode("WPL"): HandleWPL(f); break;
      default: goto other;
    }
    if (bookkeeping) MarkHandled();
    return;
  }
other:
  CurrentStatus = nsUnparsedSentence;
  // An address shorter than two characters is all talker with an empty id.
  const size_t talker = std::min<size_t>(2, address.size());
  HandleOtherSentence(address.substr(0, talker), address.substr(talker), f);
  MarkHandled();
}

void TNmeaParser::HandleOtherSentence(std::string_view Talker, std::string_view ID, Fields Data) {
  if (!OnUnhandled) return;
  QStringList data;
  data.reserve(qsizetype(Data.size()));
  for (std::string_view s : Data) data.append(Text(s));
  OnUnhandled(Text(Talker), Text(ID), data);
}

bool TNmeaParser::HandleGGA(Fields f) {
  // Without callbacks or enough fields the sentence is still counted as handled. Field use: 0
  // time, 1 to 4 position, 5 quality, 6 satellites, 7 precision, 8 altitude, 10 geoid separation.
  if (f.size() <= 12 || (!OnPosition && !OnFix)) return true;
  TNmeaFix fix;
  std::memcpy(fix.Id, "GGA", 4);
  fix.Time = nmea::ParseTime(f[0]);
  fix.HasPosition = Position(f, 1, fix.Latitude, fix.Longitude);
  double altitude = 0, geoid = 0;
  bool hasAltitude = false, hasGeoid = false;
  // Satellites, precision, altitude and geoid separation are optional: empty gives 0.
  // A field that holds something other than a number spoils the sentence.
  // So does a position that is there but impossible, and a negative precision.
  const bool ok = !PositionIsBad(f, 1, fix.HasPosition) && OptionalInt(f[5], fix.QualityCode) &&
                  OptionalInt(f[6], fix.SatCount) && OptionalNumber(f[7], fix.HDOP, fix.HasHDOP) && fix.HDOP >= 0 &&
                  OptionalNumber(f[8], altitude, hasAltitude) && OptionalNumber(f[10], geoid, hasGeoid);
  if (!ok) {
    // A bad sentence sends a cleared position to OnPosition, but OnFix is not called.
    if (OnPosition) OnPosition(0, 0, 0, gqNoFix, 0, 0, 0, 0);
    return false;
  }
  // The quality digit counts only when the position parsed.
  const TGPSQuality quality = fix.HasPosition ? QualityOf(fix.QualityCode) : gqNoFix;
  fix.IsFix = quality != gqNoFix;
  if (OnFix) OnFix(fix);
  if (OnPosition)
    OnPosition(TimeValue(fix.Time) + LocalOffset, fix.Latitude, fix.Longitude, quality, std::max(fix.SatCount, 0),
               fix.HDOP, altitude, geoid);
  return true;
}

bool TNmeaParser::HandleRMC(Fields f) {
  // Field use: 1 status, 2 to 5 position, 6 speed in knots, 7 course, 8 date, 9 variation, 10 its
  // letter, which At reads because a sentence with exactly 10 fields passes the size check.
  if (f.size() <= 9 || (!OnMinGPSData && !OnFix)) return true;
  TNmeaFix fix;
  std::memcpy(fix.Id, "RMC", 4);
  fix.Time = nmea::ParseTime(f[0]);
  fix.HasPosition = Position(f, 2, fix.Latitude, fix.Longitude);
  if (PositionIsBad(f, 2, fix.HasPosition)) return false;  // a bad sentence is dropped
  // Only "A" is a valid fix; "V", an empty status and a missing position are warnings.
  const bool warning = f[1] != "A" || !fix.HasPosition;
  fix.IsFix = !warning;
  if (OnFix) OnFix(fix);
  if (OnMinGPSData) {
    double magVar = SafeNumber(f[9]);
    // East variation becomes negative, the same sign rule as east longitude.
    if (At(f, 10) == "E") magVar = -magVar;
    OnMinGPSData(warning, DateValue(f[8]) + TimeValue(fix.Time) + LocalOffset, fix.Latitude, fix.Longitude,
                 SafeNumber(f[6]) * SpeedFactor(SpeedUnit), SafeNumber(f[7]), magVar);
  }
  return true;
}

bool TNmeaParser::HandleGLL(Fields f) {
  if (f.size() <= 5 || (!OnGeoPosition && !OnFix)) return true;
  TNmeaFix fix;
  std::memcpy(fix.Id, "GLL", 4);
  // Field use: 0 to 3 position, 4 time, 5 status.
  fix.Time = nmea::ParseTime(f[4]);
  fix.HasPosition = Position(f, 0, fix.Latitude, fix.Longitude);
  if (PositionIsBad(f, 0, fix.HasPosition)) return false;
  fix.IsFix = f[5] == "A" && fix.HasPosition;
  if (OnFix) OnFix(fix);
  if (OnGeoPosition) OnGeoPosition(fix.IsFix, TimeValue(fix.Time) + LocalOffset, fix.Latitude, fix.Longitude);
  return true;
}

void TNmeaParser::HandleGSA(Fields f) {
  if (f.size() <= 16) return;
  // The used-in-fix flags feed the satellite table too, so they follow every GSA.
  usedInFix_.fill(false);
  for (size_t i = 2; i <= 13; ++i) {
    int n = 0;
    if (!f[i].empty() && ParseInt(f[i], n) && n >= 0 && n < kSatelliteSlots) usedInFix_[size_t(n)] = true;
  }
  if (OnDOP) OnDOP(f[0] == "A", f[1] == "3", SafeNumber(f[14]), SafeNumber(f[15]), SafeNumber(f[16]));
}

void TNmeaParser::HandleGSV(Fields f) {
  if (f.size() <= 6 || (!OnSatteliteData && views_.empty())) return;
  int total = 0, number = 0;
  const bool totalOk = ParseInt(f[0], total);
  if (!ParseInt(f[1], number)) return;
  // Message 1 always restarts the sequence and clears the table. A message out of order is ignored
  // until the next message 1.
  if (number == 1) {
    gsvCounter_ = 1;
    satellites_.fill(TSatteliteData{});
  }
  if (number != gsvCounter_ || gsvCounter_ < 1) return;

  // Each message carries up to four satellites; message 2 fills slots 4 to 7.
  const int base = (gsvCounter_ - 1) * 4;
  int read = 0;
  for (size_t g = 0; g < 4; ++g) {
    const size_t i = 3 + 4 * g;
    if (i + 3 >= f.size()) break;  // the group is not all there
    TSatteliteData s;
    // A satellite needs its number; elevation, azimuth and SNR are empty while the
    // receiver does not know or track it, which counts as 0.
    if (!ParseInt(f[i], s.PRN)) break;
    if (!f[i + 1].empty() && !ParseInt(f[i + 1], s.Elevation)) break;
    if (!f[i + 2].empty() && !ParseInt(f[i + 2], s.Azimuth)) break;
    if (!f[i + 3].empty() && !ParseInt(f[i + 3], s.SNR)) break;
    s.InUse = UsedInFix(s.PRN);
    const int slot = base + int(g);
    if (slot >= kSatelliteSlots) break;  // a sequence longer than the table: the rest is not kept
    satellites_[size_t(slot)] = s;
    ++read;
  }
  // The table goes out only with the last message of the sequence, counting the slots actually
  // filled.
  if (totalOk && total == gsvCounter_) {
    const int count = std::min(base + read, kSatelliteSlots);
    for (TSatelliteView* v : views_) v->UpdateSatellites(count, satellites_);
    if (OnSatteliteData) OnSatteliteData(count, satellites_);
  }
  // The counter wraps to 1 at kSatelliteSlots.
  gsvCounter_ = gsvCounter_ >= kSatelliteSlots ? 1 : gsvCounter_ + 1;
}

void TNmeaParser::HandleRMB(Fields f) {
  if (f.size() <= 12 || !OnNavigationInfo) return;
  const double df = DistanceFactor(DistanceUnit);
  double cte = SafeNumber(f[1]);
  // A cross-track error to the left becomes negative. Distances and speed are scaled by the chosen
  // units, but the field 10 value is not.
  if (f[2] == "L") cte = -cte;
  double lat = 0, lon = 0;
  Position(f, 5, lat, lon);
  OnNavigationInfo(f[0] == "V", f[12] == "A", cte * df, Text(f[3]), Text(f[4]), lat, lon, SafeNumber(f[9]) * df,
                   SafeNumber(f[10]), SafeNumber(f[11]) * SpeedFactor(SpeedUnit));
}

bool TNmeaParser::HandleBOD(Fields f) {
  // Unlike the other position handlers, a short sentence or a missing callback counts as not
  // handled.
  if (f.size() < 6 || !OnBearing) return false;
  double bt = 0, bm = 0;
  // An unparsable bearing sets both values to 1000, which OnBearing receives with false.
  if (!ParseNumber(f[0], bt) || !ParseNumber(f[2], bm)) bt = bm = 1000;
  // Repeats of the same pair are not passed on. Field 5 is handed over before field 4.
  if (bt != lastBearingTrue_ || bm != lastBearingMag_) {
    lastBearingTrue_ = bt;
    lastBearingMag_ = bm;
    OnBearing(bt, bm, Text(f[5]), Text(f[4]), bt != 1000);
  }
  return true;
}

void TNmeaParser::HandleBWC(Fields f) {
  if (f.size() <= 11 || !OnBearingDistance) return;
  double lat = 0, lon = 0;
  // BWC and BWR share this code. A position that does not parse arrives as 0, 0, and the numbers
  // are not converted to the chosen units.
  Position(f, 1, lat, lon);
  OnBearingDistance(TimeValue(nmea::ParseTime(f[0])) + LocalOffset, Text(f[11]), lat, lon, SafeNumber(f[5]),
                    SafeNumber(f[7]), SafeNumber(f[9]));
}

void TNmeaParser::HandleRTE(Fields f) {
  if (!OnActiveRoute || f.size() < 4) return;
  int total = 0, number = 0, route = 0;
  if (!ParseInt(f[0], total) || !ParseInt(f[1], number)) return;
  TWaypointList& list = GarminUSBWaypointsList;
  if (!ParseInt(f[3], route)) route = 0;
  // The route number is stored even from a part that is then ignored.
  list.RouteNo = route;

  auto append = [&] {
    for (size_t i = 4; i < f.size(); ++i)
      if (!f[i].empty()) list.PendingNames.append(Text(f[i]));
    if (list.PendingNames.size() > kMaxRouteNames) {  // not a route any unit sends: abandon it
      list.PendingNames.clear();
      rteExpected_ = 0;
      return false;
    }
    return true;
  };
  // Items is rebuilt only when the names differ. Rebuilding resets every position to 0, 0 and sets
  // Changed; an unchanged route keeps the positions WPL gave it.
  auto finish = [&] {
    bool same = qsizetype(list.Items.size()) == list.PendingNames.size();
    for (qsizetype i = 0; same && i < list.PendingNames.size(); ++i)
      same = list.Items[size_t(i)].Name == list.PendingNames[i];
    if (!same) {
      list.Items.clear();
      for (const QString& name : std::as_const(list.PendingNames)) list.Items.push_back(TWaypointData{name, 0, 0});
      list.Changed = true;
    }
    list.PendingNames.clear();
    rteExpected_ = 0;
    OnActiveRoute(route, list);
  };

  if (number == 1) {
    list.PendingNames.clear();
    if (!append()) return;
    if (total == 1)
      finish();
    else
      rteExpected_ = 2;
  } else if (number > 1 && number == rteExpected_) {
    if (!append()) return;
    if (number == total)
      finish();
    else
      ++rteExpected_;
  }
}

// Every item with the matching name is updated, and a name not in the list is ignored. A position
// that does not parse counts as 0, 0 and is written like any other.
void TNmeaParser::HandleWPL(Fields f) {
  if (f.size() <= 4 || !OnActiveRoute) return;
  double lat = 0, lon = 0;
  Position(f, 0, lat, lon);
  const QString name = Text(f[4]);
  for (TWaypointData& w : GarminUSBWaypointsList.Items) {
    if (w.Name != name) continue;
    if (w.Latitude != lat || w.Longitude != lon) {
      w.Latitude = lat;
      w.Longitude = lon;
      GarminUSBWaypointsList.Changed = true;
    }
  }
}

// Sends zero or empty values to each callback that is set and to every view, so displays show no
// data. The satellite table itself is passed as it stands, with a count of 0.
void TNmeaParser::FireClearedEvents() {
  if (OnPosition) OnPosition(0, 0, 0, gqNoFix, 0, 0, 0, 0);
  if (OnSatteliteData) OnSatteliteData(0, satellites_);
  if (OnBearing) OnBearing(0, 0, QString(), QString(), false);
  if (OnNavigationInfo) OnNavigationInfo(true, false, 0, QString(), QString(), 0, 0, 0, 0, 0);
  if (OnMinGPSData) OnMinGPSData(true, 0, 0, 0, 0, 0, 0);
  if (OnGeoPosition) OnGeoPosition(false, 0, 0, 0);
  if (OnDOP) OnDOP(true, false, 0, 0, 0);
  if (OnBearingDistance) OnBearingDistance(0, QString(), 0, 0, 0, 0, 0);
  for (TSatelliteView* v : views_) v->UpdateSatellites(0, satellites_);
}

}  // namespace trevanix
