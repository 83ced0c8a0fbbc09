#pragma once
// The picture of a Logo object (type 15): the file it is drawn from (SVG, PNG or BMP). The print
// layout attaches it; the drawing reads the file.

#include "store/model/MapObject.h"

#include <QString>

namespace trevanix {

class TLogoPicture : public TMapPicture {
public:
  explicit TLogoPicture(QString file) : File(std::move(file)) {}
  const QString File;
};

}  // namespace trevanix
