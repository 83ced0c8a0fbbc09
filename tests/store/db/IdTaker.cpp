// A second session for the identifier tests: takes COUNT numbers from the counter KEY of the
// database TARGET (a file or a server) through the store and prints one a line.
//
//   id_taker TARGET KEY COUNT
#include "store/db/Database.h"
#include "store/db/MapDatabase.h"

#include <QCoreApplication>
#include <cstdio>

using namespace trevanix;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fputs("usage: id_taker TARGET KEY COUNT\n", stderr);
    return 2;
  }
  try {
    OpenConnection(dbnames::MappingLocal, QString::fromLocal8Bit(argv[1]));
    const QString key = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count && i < 100000; ++i) std::printf("%d\n", AllocateID(key, dbnames::MappingLocal));
    CloseAllConnections();
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
