// The table of trevanix-cli subcommands. A command whose capability has not been built
// yet has no run function and says so.
#include "app/cli/Cli.h"

namespace trevanix::cli {

const std::vector<CliCommand>& Commands() {
  static const std::vector<CliCommand> commands = {
      {"init", "init", "create the database if missing, bring its schema up to date", {}, {}},
      {"info", "info", "database summary: path, schema date, counts of maps, groups, layers, objects, vertices", {}, {}},
      {"maps", "maps", "list maps: id name coordsys groups layers objects", {}, {}},
      {"layers", "layers [--map NAME]", "list layers with their bounds in the map's coordinates", {}, {}},
      {"convert", "convert --from SYS[:ZONE] --to SYS[:ZONE] [FILE]",
       "convert positions (one 'X Y' per line) from FILE or stdin", {}, {}},
      {"distance", "distance --sys SYS[:ZONE] X1 Y1 X2 Y2", "ground distance in metres between two positions", {}, {}},
      {"import", "import --format FMT [--map NAME] [--from SYS[:ZONE]] [--labels FIELD,...] FILE...",
       "import files into a map and save it", {}, {}},
      {"export", "export --format FMT [--map NAME] [--layer NAME]... --out PATH", "export a map's layers", {}, {}},
      {"render", "render (--view NAME | --map NAME [--extent W,N,E,S]) --size WxH --out FILE",
       "draw a saved view or a map to a PNG, JPEG or PDF file", {}, {}},
      {"backup", "backup --out FILE.zip", "back up the whole database", {}, {}},
      {"restore", "restore FILE.zip", "rebuild the database from a backup", {}, {}},
      {"nmea", "nmea (--replay FILE | --port DEVICE [--baud N]) [--limit N]",
       "read NMEA sentences from a log file or a serial port", {}, {}},
  };
  return commands;
}

}  // namespace trevanix::cli
