// Builds the sample farm database for docs/sample-farm.png: trevanix_sample_farm DATABASE
#include "SampleFarm.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Takes exactly one argument, the database path: a wrong count exits with 2, an exception from
  // the build prints its message and exits with 1, and success returns 0.
  if (argc != 2) {
    std::fprintf(stderr, "usage: trevanix_sample_farm DATABASE\n");
    return 2;
  }
  try {
    trevanix::test::BuildSampleFarm(QString::fromLocal8Bit(argv[1]));
  } catch (const trevanix::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
