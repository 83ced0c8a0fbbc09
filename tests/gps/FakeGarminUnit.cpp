// A Garmin hand-held played on a pseudo-terminal, for the tests of the link. It prints the
// path of its terminal on the first line of stdout, then answers the host as a unit does:
// ACKs, NAKs for bad checksums, resends of its own packets until they are acknowledged, the
// product data and protocol array, waypoint download and upload.
//
//   --waypoints N     the unit holds N waypoints (names, positions and long comments chosen so
//                     that frames hold every stuffing case); written to --list FILE as
//                     'NAME<TAB>LAT<TAB>LON' lines
//   --protocols LIST  the protocol array, e.g. "P000,L001,A010,A100,D109" (empty: none sent)
//   --type T          the record type the unit uses: D103, D108, D109 or D110 (default D109)
//   --product ID      the product id (default 111); --product-text TEXT its description
//   --store FILE      waypoints uploaded to the unit, written at transfer complete
//   --capture FILE    every byte the unit writes
//   --faults          NAK, lose and delay some packets in both directions
//   --silent          answer nothing (a unit unplugged or switched off)
#include "gps/GarminLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <termios.h>
#include <unistd.h>

using namespace trevanix;

namespace {

struct Options {
  int waypoints = 0;
  QStringList protocols{"P000", "L001", "A010", "A100", "D109"};
  TGarminRecordType type = TGarminRecordType::D109;
  int product = 111;
  QString productText = QStringLiteral("Fake GPS 10");  // 16 data bytes: a size field of 0x10
  QString list, store, capture;
  bool faults = false;
  bool silent = false;
};

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray b;
  for (int v : values) b += char(v & 0xFF);
  return b;
}

QByteArray LE16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }

void PutLE32(QByteArray& b, int at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(v) >> (8 * i)) & 0xFF);
}

struct Held {
  QString name;
  int32_t lat, lon;
  QString comment;
};

// The unit's waypoints: negative semicircles (south), a latitude whose bytes read 10 03, long
// comments that make frames of more than 255 wire bytes, and one record whose checksum is 0x10.
std::vector<Held> MakeWaypoints(int n) {
  std::vector<Held> out;
  for (int i = 0; i < n; ++i) {
    Held h;
    h.name = i % 10 == 3 ? QStringLiteral("PADDOCK %1 NEAR THE LONG CREEK CROSSING EAST").arg(i, 4, 10, QChar('0'))
                         : QStringLiteral("WPT%1").arg(i, 4, 10, QChar('0'));
    h.lat = DegreesToSemicircles(-35.0 + i * 0.00137);
    h.lon = DegreesToSemicircles(148.0 + i * 0.00211);
    if (i % 7 == 2) h.comment = QString(190, QChar('C'));  // 255 data bytes with the name: a long frame
    if (i == 1) h.lat = 0x00000310;                        // latitude bytes 10 03 00 00
    if (i == 4) h.lon = int32_t(0x10101010);               // every byte a DLE
    out.push_back(h);
  }
  return out;
}

QByteArray Record(TGarminRecordType type, const Held& h) {
  QByteArray r = EncodeGarminWaypoint(type, {h.name, 0, 0});
  const int latAt = type == TGarminRecordType::Generic ? 6 : 24;
  PutLE32(r, latAt, h.lat);
  PutLE32(r, latAt + 4, h.lon);
  if (type != TGarminRecordType::Generic && !h.comment.isEmpty()) {
    // The comment is the second string: after the identifier's NUL.
    const int strings = type == TGarminRecordType::D108 ? 48 : type == TGarminRecordType::D109 ? 52 : 62;
    const int identEnd = int(r.indexOf('\0', strings));
    QByteArray rebuilt = r.left(identEnd + 1) + h.comment.toLatin1() + QByteArray(5, '\0');
    r = rebuilt.left(kGarminMaxData);
  }
  return r;
}

class Unit {
public:
  Unit(int fd, Options o) : fd_(fd), o_(std::move(o)), held_(MakeWaypoints(o_.waypoints)) {
    clock_.start();
    if (!o_.capture.isEmpty()) {
      capture_.setFileName(o_.capture);
      capture_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // One record is made to carry a checksum of 0x10 by its last longitude byte.
    if (held_.size() > 5) {
      Held& h = held_[5];
      for (int b = 0; b < 256; ++b) {
        h.lon = int32_t((uint32_t(h.lon) & 0xFFFFFF00u) | uint32_t(b));
        const QByteArray f = EncodeGarminFrame(gpWaypoint, Record(o_.type, h));
        if (f.endsWith(QByteArray("\x10\x10\x10\x03", 4))) break;
      }
    }
  }

  void WriteList() const {
    if (o_.list.isEmpty()) return;
    QFile f(o_.list);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const Held& h : held_)
      f.write(QStringLiteral("%1\t%2\t%3\n")
                  .arg(h.name)
                  .arg(SemicirclesToDegrees(h.lat), 0, 'f', 9)
                  .arg(SemicirclesToDegrees(h.lon), 0, 'f', 9)
                  .toUtf8());
  }

  void Run() {
    char buf[4096];
    // A unit lives at most two minutes: a test that forgets it does not leave it behind.
    while (clock_.elapsed() < 120000) {
      pollfd p{fd_, POLLIN, 0};
      ::poll(&p, 1, 5);
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n > 0 && !o_.silent)
        for (const TGarminFrame& f : cutter_.Feed(QByteArrayView(buf, n))) Handle(f);
      if (o_.silent) continue;
      Pump();
    }
  }

private:
  int64_t Now() const { return clock_.elapsed(); }

  void Write(const QByteArray& bytes) {
    if (capture_.isOpen()) {
      capture_.write(bytes);
      capture_.flush();
    }
    size_t done = 0;
    for (int i = 0; i < 100000 && done < size_t(bytes.size()); ++i) {
      const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size()) - done);
      if (n > 0)
        done += size_t(n);
      else
        usleep(1000);
    }
  }

  void Answer(uint8_t id) { Write(EncodeGarminFrame(gpAck, Bytes({id, 0}))); }

  void Queue(uint8_t id, const QByteArray& data) { out_.push_back({id, data}); }

  // Sends the next queued packet once the last is acknowledged; resends after a second.
  void Pump() {
    if (delayedAck_ >= 0 && Now() >= delayedAckAt_) {
      Answer(uint8_t(delayedAck_));
      delayedAck_ = -1;
    }
    if (awaiting_) {
      if (Now() - sentAt_ > 1000) Send(false);
      return;
    }
    if (out_.empty() || Now() < holdUntil_) return;
    ++sentCount_;
    if (o_.faults && sentCount_ == 300 && holdUntil_ == 0) {
      holdUntil_ = Now() + 3000;  // a slow answer, within the host's patience
      --sentCount_;
      return;
    }
    awaiting_ = true;
    Send(true);
  }

  void Send(bool first) {
    const auto& [id, data] = out_.front();
    QByteArray frame = EncodeGarminFrame(id, data);
    sentAt_ = Now();
    if (first && o_.faults && sentCount_ % 89 == 30) return;  // lost on the way
    if (first && o_.faults && sentCount_ % 97 == 50) {
      // One byte damaged on the way: the host must NAK.
      for (int i = 3; i < frame.size() - 3; ++i) {
        if (uint8_t(frame[i]) == kGarminDLE || uint8_t(frame[i - 1]) == kGarminDLE) continue;
        frame[i] = char(uint8_t(frame[i]) == 0x41 ? 0x42 : 0x41);
        break;
      }
    }
    Write(frame);
  }

  void Handle(const TGarminFrame& f) {
    if (!f.ChecksumOk) {
      Write(EncodeGarminFrame(gpNak, {}));
      return;
    }
    switch (f.Id) {
      case gpAck:
        if (awaiting_ && !f.Data.isEmpty() && uint8_t(f.Data[0]) == out_.front().first) {
          awaiting_ = false;
          out_.pop_front();
        }
        return;
      case gpNak:
        if (awaiting_) Send(false);
        return;
      case gpCommand: {
        Answer(f.Id);
        const int command = f.Data.size() >= 2 ? uint8_t(f.Data[0]) | (uint8_t(f.Data[1]) << 8) : -1;
        if (command == gcTransferWaypoints) {
          Queue(gpRecords, LE16(int(held_.size())));
          for (const Held& h : held_) Queue(gpWaypoint, Record(o_.type, h));
          Queue(gpTransferComplete, LE16(gcTransferWaypoints));
        } else if (command == gcAbortTransfer) {
          out_.clear();
          awaiting_ = false;
        }
        return;
      }
      case gpProductRequest: {
        Answer(f.Id);
        Queue(gpProductData, LE16(o_.product) + LE16(370) + o_.productText.toLatin1() + QByteArray(1, '\0'));
        if (!o_.protocols.isEmpty()) {
          QByteArray array;
          for (const QString& p : o_.protocols) array += p.at(0).toLatin1() + LE16(p.mid(1).toInt());
          Queue(gpProtocolArray, array);
        }
        return;
      }
      case gpRecords:
        Answer(f.Id);
        stored_.clear();
        return;
      case gpWaypoint: {
        const int k = int(stored_.size());
        if (o_.faults && k % 83 == 41 && naked_.insert(k).second) {
          Write(EncodeGarminFrame(gpNak, {}));
          return;
        }
        if (o_.faults && k == 250 && lost_.insert(k).second) return;  // the host's packet never arrived
        int unnamed = 0;
        if (const auto w = DecodeGarminWaypoint(o_.type, f.Data, unnamed)) stored_.push_back(*w);
        if (o_.faults && k == 300) {
          delayedAck_ = f.Id;
          delayedAckAt_ = Now() + 3000;
          return;
        }
        Answer(f.Id);
        return;
      }
      case gpTransferComplete:
        Answer(f.Id);
        WriteStore();
        return;
      default: Answer(f.Id); return;
    }
  }

  void WriteStore() const {
    if (o_.store.isEmpty()) return;
    QFile file(o_.store);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    for (const TGarminWaypoint& w : stored_)
      file.write(
          QStringLiteral("%1\t%2\t%3\n").arg(w.Name).arg(w.Latitude, 0, 'f', 9).arg(w.Longitude, 0, 'f', 9).toUtf8());
  }

  int fd_;
  Options o_;
  std::vector<Held> held_;
  QElapsedTimer clock_;
  QFile capture_;
  GarminPacketCutter cutter_;
  std::deque<std::pair<uint8_t, QByteArray>> out_;
  bool awaiting_ = false;
  int64_t sentAt_ = 0;
  int64_t holdUntil_ = 0;
  int sentCount_ = 0;
  int delayedAck_ = -1;
  int64_t delayedAckAt_ = 0;
  std::vector<TGarminWaypoint> stored_;
  std::set<int> naked_, lost_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options o;
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == "--waypoints")
      o.waypoints = args[++i].toInt();
    else if (a == "--protocols") {
      o.protocols = next.split(',', Qt::SkipEmptyParts);
      ++i;
    } else if (a == "--type") {
      ++i;
      o.type = next == "D103"   ? TGarminRecordType::Generic
               : next == "D108" ? TGarminRecordType::D108
               : next == "D110" ? TGarminRecordType::D110
                                : TGarminRecordType::D109;
    } else if (a == "--product")
      o.product = args[++i].toInt();
    else if (a == "--product-text")
      o.productText = args[++i];
    else if (a == "--list")
      o.list = args[++i];
    else if (a == "--store")
      o.store = args[++i];
    else if (a == "--capture")
      o.capture = args[++i];
    else if (a == "--faults")
      o.faults = true;
    else if (a == "--silent")
      o.silent = true;
    else {
      std::fprintf(stderr, "FakeGarminUnit: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }
  const int fd = posix_openpt(O_RDWR | O_NOCTTY);
  if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) return 1;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  const char* slave = ptsname(fd);
  if (!slave) return 1;
  // Raw mode on the terminal, so that no byte is changed on its way.
  const int s = ::open(slave, O_RDWR | O_NOCTTY);
  if (s >= 0) {
    termios t{};
    tcgetattr(s, &t);
    cfmakeraw(&t);
    tcsetattr(s, TCSANOW, &t);
  }
  Unit unit(fd, o);
  unit.WriteList();
  std::printf("%s\n", slave);
  std::fflush(stdout);
  unit.Run();
  if (s >= 0) ::close(s);
  return 0;
}
