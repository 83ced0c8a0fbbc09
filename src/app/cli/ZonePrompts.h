#pragma once
// The answers of trevanix-cli to the questions a picture's georeference asks: the zone of grid
// positions from --zone, and yes to the scaled bitmap's confirmation when a zone was given.

#include "app/cli/Cli.h"
#include "base/Errors.h"
#include "images/GeorefReaders.h"

namespace trevanix::cli {

class ZonePrompts : public CliPrompts {
public:
  int zone = -1;
  QString file;  // named in the error when the zone is needed but not given

  std::optional<QString> inputText(const QString& caption, const QString& prompt, const QString& initial) override {
    if (caption == kZoneCaption) {
      needZone();
      return QString::number(zone);
    }
    return CliPrompts::inputText(caption, prompt, initial);
  }
  bool confirm(const QString& text) override {
    if (text.startsWith(QLatin1String("This is a Oakhurst/Harvella image"))) {
      needZone();
      return true;
    }
    return CliPrompts::confirm(text);
  }

private:
  void needZone() const {
    if (zone < 0)
      throw EMapError(file + QStringLiteral(": the zone of the picture's positions is needed: give it with --zone N"));
  }
};

}  // namespace trevanix::cli
