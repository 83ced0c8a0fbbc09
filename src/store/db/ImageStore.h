#pragma once
// Rows of the `Images` table: the registered pictures with their rectangles and attributes.
// Every value is bound; a path is compared exactly (file names differ by letter case here).

#include "store/db/Database.h"
#include "store/model/MapTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace trevanix {

// One row of `Images` as the program reads and writes it.
struct TImageRow {
  int32_t ImageID = -1;
  QString Description;
  QDateTime CreatedOn;  // invalid: unknown
  QString CoordSystem;  // the stored name ("WGS84", ...)
  double Zone = 0;
  TMapRect Bounds = EmptyMapRect();
  bool Transparent = false;
  int32_t TransparentColour = 0;
  bool ImageInMemo = false;
  QByteArray Image;  // the picture kept in the row (read only, when ImageInMemo)
  QString ImagePath;
  bool Generated = false;
  int32_t ClientID = -1, AreaID = -1, GroupID = -1;  // -1: none (stored as NULL)
  QString Year;
  int32_t DatasetID = 0;
  QString ScaleData, ScalePalette;  // written only when ScaleData is not empty
};

// The row of an image; nullopt when there is none.
std::optional<TImageRow> ReadImageRow(int32_t imageID, const QString& connection = dbnames::MappingLocal);
// Updates the row of row.ImageID, or appends it when there is none. Bounds are written
// normalised; HasScale, ScaleData and ScalePalette only when ScaleData is not empty.
void WriteImageRow(const TImageRow& row, const QString& connection = dbnames::MappingLocal);
// The image registered with exactly this path (the first by ImageID), if any.
std::optional<int32_t> FindImageByPath(const QString& path, const QString& connection = dbnames::MappingLocal);
// An `Images` row with this identifier exists.
bool ImageRowExists(int32_t imageID, const QString& connection = dbnames::MappingLocal);
// Removes the image's rows (`Images` and its control points in `ImageDigitise`), not the
// objects that show it.
void DeleteImageRow(int32_t imageID, const QString& connection = dbnames::MappingLocal);
// Points a registered image at another file.
void SetImagePath(int32_t imageID, const QString& path, const QString& connection = dbnames::MappingLocal);

// The images registered with this path, compared as FindImageByPath compares it.
std::vector<int32_t> ImagesWithPath(const QString& path, const QString& connection = dbnames::MappingLocal);
// A registered image with this description or this path, each compared without letter case
// and the description without surrounding blanks.
struct TImageClash {
  bool description = false, path = false;
};
TImageClash FindImageClash(const QString& description, const QString& path,
                           const QString& connection = dbnames::MappingLocal);
// The row's WriteProtect flag (an image used elsewhere that may not be deleted); false when
// there is no row.
bool ImageWriteProtected(int32_t imageID, const QString& connection = dbnames::MappingLocal);
void SetImageDescription(int32_t imageID, const QString& description,
                         const QString& connection = dbnames::MappingLocal);
void SetImageTransparency(int32_t imageID, bool transparent, int32_t colour,
                          const QString& connection = dbnames::MappingLocal);

// One control point of a hand-placed image: the pixel column, the pixel row counted from the
// bottom of the picture, the position (latitude in north, longitude in east) and its zone.
struct ImageDigitiseRow {
  int32_t x = 0, y = 0;
  double north = 0, east = 0;
  int32_t zone = 0;
};
// Replaces the control points of the image with these, in one transaction.
void WriteImageDigitiseRows(int32_t imageID, const std::vector<ImageDigitiseRow>& rows,
                            const QString& connection = dbnames::MappingLocal);
// The control points of the image in the order they were written.
std::vector<ImageDigitiseRow> ReadImageDigitiseRows(int32_t imageID, const QString& connection = dbnames::MappingLocal);

// Which registered images a list shows.
struct TImageListFilter {
  // -1: any; -2 (group only): images without a group.
  int32_t Group = -1, Area = -1;
  // Only precision images (Generated), of that year when given; otherwise only the others.
  bool PrecisionOnly = false;
  std::optional<int32_t> Year;
};
// The images the filter lets through, by descending description (ties by ImageID).
std::vector<TImageRow> ListImageRows(const TImageListFilter& filter = {},
                                     const QString& connection = dbnames::MappingLocal);

}  // namespace trevanix
