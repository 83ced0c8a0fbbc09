/*
 * Declares the run function of each subcommand in the table that Commands.cpp builds, and the help
 * texts that table uses. Each run function takes the parsed CliContext and returns the process
 * exit status (0 on success in the commands shown). Most help texts are extern constants defined
 * in the command's own source, such as kViewsHelp and kWaypointsHelp; import and export build
 * theirs through a function instead.
 */
#pragma once
// The run functions of the subcommands that have landed, one per command.
#include "app/cli/Cli.h"

namespace trevanix::cli {

int RunConvert(const CliContext& ctx);
int RunDistance(const CliContext& ctx);
int RunCoordFile(const CliContext& ctx);
int RunInit(const CliContext& ctx);
int RunInfo(const CliContext& ctx);
int RunMaps(const CliContext& ctx);
int RunLayers(const CliContext& ctx);
int RunImport(const CliContext& ctx);
int RunExport(const CliContext& ctx);
int RunAreas(const CliContext& ctx);
int RunSimplify(const CliContext& ctx);
int RunLayer(const CliContext& ctx);
int RunGeoref(const CliContext& ctx);
int RunImages(const CliContext& ctx);
extern const char* const kImagesHelp;
int RunDigitise(const CliContext& ctx);
extern const char* const kDigitiseHelp;
int RunExportImage(const CliContext& ctx);
extern const char* const kExportImageHelp;
int RunBackup(const CliContext& ctx);
int RunCopy(const CliContext& ctx);
extern const char* const kCopyHelp;
int RunViews(const CliContext& ctx);
extern const char* const kViewsHelp;
int RunPrint(const CliContext& ctx);
extern const char* const kPrintHelp;
int RunPalettes(const CliContext& ctx);
extern const char* const kPalettesHelp;
int RunRestore(const CliContext& ctx);
extern const char* const kRestoreHelp;
extern const char* const kBackupHelp;
extern const char* const kGeorefHelp;
int RunSkm2shp(const CliContext& ctx);
extern const char* const kSkm2shpHelp;
int RunGarmin(const CliContext& ctx);
extern const char* const kGarminHelp;
int RunMagellan(const CliContext& ctx);
extern const char* const kMagellanHelp;
int RunRoutes(const CliContext& ctx);
extern const char* const kRoutesHelp;
int RunWaypoints(const CliContext& ctx);
extern const char* const kWaypointsHelp;
int RunSatellites(const CliContext& ctx);
extern const char* const kSatellitesHelp;
int RunTrack(const CliContext& ctx);
extern const char* const kTrackHelp;
// These two return a QString built at call time rather than a constant. Commands calls them once,
// when it builds its table.
QString ImportHelp();
QString ExportHelp();

}  // namespace trevanix::cli
