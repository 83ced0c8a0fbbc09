// The table of trevanix-cli subcommands. A command whose capability has not been built
// yet has no run function and says so.
#include "app/cli/Commands.h"
#include "app/cli/Cli.h"
#include "app/cli/CmdNmea.h"
#include "app/cli/CmdRender.h"

namespace trevanix::cli {

// Returns the table of subcommands. Each row gives the name, the usage line, a one-line summary,
// the long help and the run function. The long help is a literal for some rows, empty braces for
// maps, a constant defined in the command's own source (kViewsHelp, kWaypointsHelp) or text built
// by ImportHelp and ExportHelp. A new command needs its run function and help declared in
// Commands.h, CmdNmea.h or CmdRender.h, plus a row here.
const std::vector<CliCommand>& Commands() {
  // A function-local static is built once, on the first call; C++11 makes that initialisation
  // thread-safe. ImportHelp and ExportHelp are therefore called only once, and their text is fixed
  // from then on.
  static const std::vector<CliCommand> commands = {
      {"init", "init", "create the database if missing, bring its schema up to date",
       "Checks every table against the schema definition, creates the missing ones and rebuilds, keeping\n"
       "their rows, those that differ. Prints one line per database or table created or rebuilt.",
       RunInit},
      {"info", "info", "database summary: path, schema date, counts of maps, groups, layers, objects, vertices",
       "Prints 'field<TAB>value' lines: path, schema, maps, groups, layers, objects, vertices.", RunInfo},
      {"maps", "maps", "list maps: id name coordsys groups layers objects", {}, RunMaps},
      {"layers", "layers [--map NAME]", "list layers with their bounds in the map's coordinates",
       "Columns: map group layer objects west north east south. A layer without stored bounds has empty\n"
       "bound fields. --map limits the list to the maps of that name.",
       RunLayers},
      {"convert", "convert --from SYS[:ZONE] --to SYS[:ZONE] [--dms] [FILE]",
       "convert positions (one 'X Y' per line) from FILE or stdin",
       "Each input line holds X and Y (longitude or easting first), separated by blanks, tabs or a comma;\n"
       "a third field, when present, is the zone of a zoned grid position and overrides the zone of --from.\n"
       "Each output line is 'X Y ZONE': geographic positions with 9 decimals, grid positions with 3, zone 0\n"
       "for systems without zones. --to MGA94:ZONE forces the output zone. --dms writes geographic results\n"
       "as degrees, minutes and seconds texts ('147° 0' 0.000\"E'), the fields then separated by tabs.\n"
       "A line that cannot be converted\n"
       "gives 'error: MESSAGE' on its line and the run goes on; the exit status is then 1.\n"
       "SYS: WGS84 GDA94 AGD66 AGD84 AMG84 MGA94 NZMG",
       RunConvert},
      {"distance", "distance --sys SYS[:ZONE] X1 Y1 X2 Y2", "ground distance in metres between two positions",
       "Geographic positions are longitude and latitude in decimal degrees; grid positions easting and\n"
       "northing in metres. Prints one number with 3 decimals.",
       RunDistance},
      {"coordfile", "coordfile --from SYS[:ZONE] --to SYS[:ZONE] IN --out OUT [--force]",
       "convert a file of coordinates in the conversion tool's line formats",
       "Each line of IN holds 'easting,northing[,zone]' for AMG84 and MGA94 (zone 50 unless the line or\n"
       "--from gives one) or 'latitude,longitude' for WGS84, GDA94, AGD66 and AGD84; commas or tabs separate\n"
       "the fields. OUT gets 'Easting,Northing,Zone' or 'Latitude,Longitude' and one line per position\n"
       "converted (grid to the millimetre, degrees to 9 decimals); --to MGA94:ZONE forces the zone. Lines\n"
       "that are not converted are named on stderr. OUT is never IN; an existing OUT is replaced only with\n"
       "--force. Prints the tool's completion message.",
       RunCoordFile},
      {"import", "import --format FMT [--map NAME] [--from SYS[:ZONE]] [--labels FIELD,...] FILE...",
       "import files into a map and save it", ImportHelp(), RunImport},
      {"export", "export --format FMT [--map NAME] [--layer NAME]... [--to SYS[:ZONE]] --out PATH",
       "export a map's layers", ExportHelp(), RunExport},
      {"skm2shp", "skm2shp SRC_FOLDER DST_FOLDER [--recursive] [--to SYS[:ZONE]]",
       "convert a folder of SkyMapper files into polygon shapefiles", kSkm2shpHelp, RunSkm2shp},
      {"areas", "areas --map NAME [--layer NAME]", "areas of the polygons, circles and rectangles of a map or layer",
       "Prints 'layer object label area_m2 area_text' per polygon, circle and rectangle (label: the text of\n"
       "the label linked to the object), then 'LAYER total' with the layer's sum. Areas are on the ground:\n"
       "a polygon of a geographic map is measured with all its vertices in one MGA zone.",
       RunAreas},
      {"simplify", "simplify --map NAME --layer NAME --tolerance DEGREES [--dry-run]",
       "remove excess vertices of the layer's lines and polygons, then save",
       "A vertex goes when the bearing into it and the bearing out of it differ by less than DEGREES\n"
       "(the plain difference of the two bearings, so 359 against 1 counts as 358); the ends of lines stay.\n"
       "Works on every line of more than 2 and polygon of more than 3 vertices. Prints 'objects\n"
       "vertices_before vertices_after'; --dry-run only counts and saves nothing.",
       RunSimplify},
      {"layer",
       "layer --map NAME (--add-group NAME | --rename LAYER --to NAME | --rename-group GROUP --to NAME | "
       "--delete LAYER | --delete-group GROUP | --move LAYER --group GROUP | --merge LAYER --into LAYER)",
       "change the groups and layers of a map, then save",
       "One change per run. Names are checked as the layer manager checks them: a new or changed name may not\n"
       "be empty, hold a double quote or be taken by another layer (group) of the map in any letter case.\n"
       "Standard layers, and groups that hold one, are not deleted. --move appends the layer to the group's\n"
       "list; --merge moves every object of the layer, read or not, into the other and deletes it. Deleted\n"
       "layers and groups take their objects with them. Prints one line saying what was done.",
       RunLayer},
      {"georef", "georef FILE... [--report] [--zone N]", "how each picture would be placed from its georeference files",
       kGeorefHelp, RunGeoref},
      {"images", "images | images --add FILE --map NAME [--zone N] [--description TEXT]",
       "list registered images / register a georeferenced picture and place it on a map", kImagesHelp, RunImages},
      {"digitise",
       "digitise FILE --map NAME --point PX,PY,LON,LAT --point PX,PY,LON,LAT [...] [--description TEXT] [--tvm]",
       "register a picture without georeference and place it from control points", kDigitiseHelp, RunDigitise},
      {"export-image",
       "export-image --map NAME --extent W,N,E,S --size WxH --out FILE.jpg|bmp [--tvm] [--description TEXT]",
       "write a view of a map as a picture with its georeference, and register it", kExportImageHelp, RunExportImage},
      {"render", "render (--view NAME | --map NAME [--extent W,N,E,S]) --size WxH --out FILE [--crisp]",
       "draw a saved view or a map to a PNG, JPEG or PDF file", kRenderHelp, RunRender},
      {"views", "views | views --save NAME --map NAME [--extent W,N,E,S] | views --delete NAME",
       "list saved views, save a user view of a map, delete one", kViewsHelp, RunViews},
      {"print",
       "print (--layout NAME | --view NAME --scale N) --out FILE.pdf [--paper A4|A3|Letter] [--landscape] [--border]",
       "print a saved print layout, or a saved view as one map section at 1:N, to PDF", kPrintHelp, RunPrint},
      {"palettes",
       "palettes | palettes --show NAME | palettes --import FILE [--name NAME] [--replace] | "
       "palettes --export NAME --out FILE | palettes --delete NAME | palettes (--builtin N | --mode N) [--out FILE]",
       "list, show, import, export or delete stored palettes; print built-in ones", kPalettesHelp, RunPalettes},
      {"backup", "backup --out FILE.zip [--verify]", "back up the whole database into a ZIP archive", kBackupHelp,
       RunBackup},
      {"copy", "copy (--to DB | --from DB)",
       "copy every table to another database (a file or a PostgreSQL server), or from one", kCopyHelp, RunCopy},
      {"restore", "restore FILE.zip [--log FILE]", "rebuild the database from a backup", kRestoreHelp, RunRestore},
      {"nmea", "nmea (--replay FILE | --port DEVICE [--baud N]) [--limit N]",
       "read NMEA sentences from a log file or a serial port", kNmeaHelp, RunNmea},
      {"satellites", "satellites (--replay FILE | --port DEVICE [--baud N]) [--limit N]",
       "the satellites in view (GSV cycles) of a log file or a serial port", kSatellitesHelp, RunSatellites},
      {"track",
       "track (--replay FILE | --port DEVICE [--baud N]) --map NAME --layer NAME [--mode distance|time|course|manual] "
       "[--interval N] [--shape line|polygon] [--waypoints-every N]",
       "record what live tracking would record into a layer, then save", kTrackHelp, RunTrack},
      {"garmin",
       "garmin --port DEVICE|usb[:N] (--info | --download --map NAME --layer NAME | --upload --map NAME --layer NAME) | "
       "garmin --decode FILE",
       "talk to a Garmin unit / cut a raw serial capture into frames", kGarminHelp, RunGarmin},
      {"magellan", "magellan --port DEVICE (--download --map NAME --layer NAME | --upload --map NAME --layer NAME)",
       "exchange waypoints with a Magellan unit", kMagellanHelp, RunMagellan},
      {"routes", "routes | routes --save NAME --map NAME --waypoints NAME,... | routes --delete NAME",
       "list, save or delete GPS routes", kRoutesHelp, RunRoutes},
      {"waypoints", "waypoints --map NAME [--layer NAME] (--from-points | --from-circles)",
       "turn points or circle centres into waypoints, then save", kWaypointsHelp, RunWaypoints},
  };
  // The reference stays valid for the life of the program, since the table is static and never
  // changes after it is built.
  return commands;
}

}  // namespace trevanix::cli
