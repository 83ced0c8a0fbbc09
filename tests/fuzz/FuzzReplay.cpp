// Runs a harness over every input of its corpus folders, as the fuzzer would, so that the
// ordinary test run checks the seeds and every input that ever failed.
//
//   fuzz_replay NAME FOLDER|FILE...
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

using namespace trevanix::fuzz;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay NAME FOLDER|FILE...\n");
    return 2;
  }
  const Target* target = nullptr;
  for (size_t i = 0; i < kTargetCount; ++i)
    if (std::strcmp(kTargets[i].name, argv[1]) == 0) target = &kTargets[i];
  if (!target) {
    std::fprintf(stderr, "fuzz_replay: no harness called %s\n", argv[1]);
    return 2;
  }
  QStringList inputs;
  for (int a = 2; a < argc; ++a) {
    const QString path = QFile::decodeName(argv[a]);
    const QFileInfo info(path);
    if (info.isDir()) {
      for (const QFileInfo& f : QDir(path).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) inputs << f.filePath();
    } else if (info.isFile()) {
      inputs << path;
    } else {
      std::fprintf(stderr, "fuzz_replay: %s does not exist\n", argv[a]);
      return 1;
    }
  }
  if (inputs.isEmpty()) {
    std::fprintf(stderr, "fuzz_replay: no input for %s\n", target->name);
    return 1;  // a replay of nothing would prove nothing
  }
  for (const QString& path : inputs) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "fuzz_replay: cannot read %s\n", qPrintable(path));
      return 1;
    }
    const QByteArray bytes = f.readAll();
    std::fprintf(stderr, "%s\n", qPrintable(path));  // the last name shown is the input that broke
    target->run(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
  }
  std::printf("fuzz_replay %s: %lld inputs\n", target->name, static_cast<long long>(inputs.size()));
  return 0;
}
