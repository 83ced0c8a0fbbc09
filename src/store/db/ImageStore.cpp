/*
 * Stores image rows of the Images table and their digitising points in ImageDigitise. RowOf turns
 * a SELECT of kColumns into a TImageRow for ReadImageRow and ListImageRows. WriteImageRow makes
 * sure the row exists and then updates it column by column. Negative client, area and group ids
 * stand for SQL NULL in both directions, and bounds are normalized on read and on write.
 */
#include "store/db/ImageStore.h"

#include <QSqlQuery>
#include <QVariant>

namespace trevanix {

namespace {

// RowOf reads these by position 0 to 20, and ReadImageRow appends Image as 21, so the order must
// not change.
const QString kColumns = QStringLiteral(
    "ImageID, Description, CreatedOn, CoordSystem, Zone, West, North, East, South, Transparent, "
    "TransparentColour, ImageInMemo, ImagePath, Generated, ClientID, AreaID, GroupID, Year, DatasetID, "
    "ScaleData, ScalePalette");

// A null QVariant typed int, so every negative id is written as SQL NULL.
QVariant NullableID(int32_t id) { return id < 0 ? QVariant(QMetaType::fromType<int>()) : QVariant(id); }
int32_t IDOrNone(const QVariant& v) { return v.isNull() ? -1 : v.toInt(); }

double RealOr(const QVariant& v, double fallback) {
  bool ok = false;
  const double d = v.toDouble(&ok);
  // NULL or non-numeric text yields the fallback; an empty Zone, for example, reads as 0.
  return v.isNull() || !ok ? fallback : d;
}

// A row of a SELECT of kColumns (and Image when withPicture).
TImageRow RowOf(const QSqlQuery& q, bool withPicture) {
  TImageRow r;
  r.ImageID = q.value(0).toInt();
  r.Description = q.value(1).toString();
  r.CreatedOn = DateFromSQL(q.value(2));
  r.CoordSystem = q.value(3).toString();
  r.Zone = RealOr(q.value(4), 0);
  // A missing corner takes the empty rectangle's value before normalizing.
  const TMapRect e = EmptyMapRect();
  r.Bounds = NormalizeMapRect(TMapRect{RealOr(q.value(5), e.West), RealOr(q.value(6), e.North),
                                       RealOr(q.value(7), e.East), RealOr(q.value(8), e.South)});
  r.Transparent = BoolFromSQL(q.value(9));
  r.TransparentColour = q.value(10).toInt();
  r.ImageInMemo = BoolFromSQL(q.value(11));
  r.ImagePath = q.value(12).toString();
  r.Generated = BoolFromSQL(q.value(13));
  r.ClientID = IDOrNone(q.value(14));
  r.AreaID = IDOrNone(q.value(15));
  r.GroupID = IDOrNone(q.value(16));
  r.Year = q.value(17).toString();
  r.DatasetID = q.value(18).toInt();
  r.ScaleData = q.value(19).toString();
  r.ScalePalette = q.value(20).toString();
  // Picture bytes are taken only when ImageInMemo is set; otherwise Image stays empty.
  if (withPicture && r.ImageInMemo) r.Image = q.value(21).toByteArray();
  return r;
}

}  // namespace

std::optional<TImageRow> ReadImageRow(int32_t imageID, const QString& connection) {
  QSqlQuery q = FetchSQL(QStringLiteral("SELECT ") + kColumns + QStringLiteral(", Image FROM Images WHERE ImageID=?"),
                         {imageID}, connection);
  if (!q.next()) return std::nullopt;
  return RowOf(q, true);
}

void WriteImageRow(const TImageRow& row, const QString& connection) {
  const TMapRect b = NormalizeMapRect(row.Bounds);
  QVariantList values{row.Description,
                      DateToSQL(row.CreatedOn),
                      row.CoordSystem,
                      row.Zone,
                      b.West,
                      b.North,
                      b.East,
                      b.South,
                      BoolToSQL(row.Transparent),
                      row.TransparentColour,
                      BoolToSQL(row.ImageInMemo),
                      row.ImagePath,
                      BoolToSQL(row.Generated),
                      NullableID(row.ClientID),
                      NullableID(row.AreaID),
                      NullableID(row.GroupID),
                      row.Year,
                      row.DatasetID};
  QString sets = QStringLiteral(
      "Description=?, CreatedOn=?, CoordSystem=?, Zone=?, West=?, North=?, East=?, South=?, Transparent=?, "
      "TransparentColour=?, ImageInMemo=?, ImagePath=?, Generated=?, ClientID=?, AreaID=?, GroupID=?, Year=?, "
      "DatasetID=?");
  // Scale columns are written, and HasScale set to 1, only when ScaleData is non-empty. An empty
  // ScaleData leaves the stored scale, palette and HasScale as they were. Image and WriteProtect
  // are never written here.
  if (!row.ScaleData.isEmpty()) {
    sets += QStringLiteral(", HasScale=1, ScaleData=?, ScalePalette=?");
    values << row.ScaleData << row.ScalePalette;
  }
  TTransaction tx(connection);
  // A key-only insert followed by the full UPDATE lets one statement serve both new and existing
  // rows, inside one transaction.
  if (!ImageRowExists(row.ImageID, connection))
    ExecSQL(QStringLiteral("INSERT INTO Images (ImageID) VALUES (?)"), {row.ImageID}, connection);
  // ImageID goes last to fill the WHERE placeholder after the optional scale values.
  values << row.ImageID;
  ExecSQL(QStringLiteral("UPDATE Images SET ") + sets + QStringLiteral(" WHERE ImageID=?"), values, connection);
  tx.Commit();
}

std::optional<int32_t> FindImageByPath(const QString& path, const QString& connection) {
  // A case-sensitive match that skips ids of 0 or less; with several images on a path, the lowest
  // ImageID is returned.
  const QVariant v = FetchValue(
      QStringLiteral("SELECT ImageID FROM Images WHERE ImagePath=? COLLATE BINARY AND ImageID>0 ORDER BY ImageID"),
      {path}, connection);
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toInt();
}

bool ImageRowExists(int32_t imageID, const QString& connection) {
  // FetchValue's result is invalid when no row matches, which is what this relies on to test
  // existence.
  return FetchValue(QStringLiteral("SELECT 1 FROM Images WHERE ImageID=?"), {imageID}, connection).isValid();
}

void DeleteImageRow(int32_t imageID, const QString& connection) {
  TTransaction tx(connection);
  ExecSQL(QStringLiteral("DELETE FROM Images WHERE ImageID=?"), {imageID}, connection);
  ExecSQL(QStringLiteral("DELETE FROM ImageDigitise WHERE ImageID=?"), {imageID}, connection);
  tx.Commit();
}

void SetImagePath(int32_t imageID, const QString& path, const QString& connection) {
  ExecSQL(QStringLiteral("UPDATE Images SET ImagePath=? WHERE ImageID=?"), {path, imageID}, connection);
}

std::vector<int32_t> ImagesWithPath(const QString& path, const QString& connection) {
  QSqlQuery q = FetchSQL(
      QStringLiteral("SELECT ImageID FROM Images WHERE ImagePath=? COLLATE BINARY AND ImageID>0 ORDER BY ImageID"),
      {path}, connection);
  std::vector<int32_t> ids;
  while (q.next()) ids.push_back(q.value(0).toInt());
  return ids;
}

TImageClash FindImageClash(const QString& description, const QString& path, const QString& connection) {
  TImageClash clash;
  // Description is trimmed and lower-cased on both sides, the path only lower-cased. So "A.png"
  // and "a.png" clash here, though FindImageByPath tells them apart.
  clash.description = FetchValue(QStringLiteral("SELECT 1 FROM Images WHERE lower(trim(Description))=?"),
                                 {description.trimmed().toLower()}, connection)
                          .isValid();
  clash.path = FetchValue(QStringLiteral("SELECT 1 FROM Images WHERE lower(ImagePath)=?"), {path.toLower()}, connection)
                   .isValid();
  return clash;
}

bool ImageWriteProtected(int32_t imageID, const QString& connection) {
  return BoolFromSQL(
      FetchValue(QStringLiteral("SELECT WriteProtect FROM Images WHERE ImageID=?"), {imageID}, connection));
}

void SetImageDescription(int32_t imageID, const QString& description, const QString& connection) {
  ExecSQL(QStringLiteral("UPDATE Images SET Description=? WHERE ImageID=?"), {description, imageID}, connection);
}

void SetImageTransparency(int32_t imageID, bool transparent, int32_t colour, const QString& connection) {
  ExecSQL(QStringLiteral("UPDATE Images SET Transparent=?, TransparentColour=? WHERE ImageID=?"),
          {BoolToSQL(transparent), colour, imageID}, connection);
}

void WriteImageDigitiseRows(int32_t imageID, const std::vector<ImageDigitiseRow>& rows, const QString& connection) {
  TTransaction tx(connection);
  // The given list replaces all stored points; an empty list clears them.
  ExecSQL(QStringLiteral("DELETE FROM ImageDigitise WHERE ImageID=?"), {imageID}, connection);
  for (const ImageDigitiseRow& r : rows)
    ExecSQL(QStringLiteral("INSERT INTO ImageDigitise (ImageID, X, Y, North, East, Zone) VALUES (?, ?, ?, ?, ?, ?)"),
            {imageID, r.x, r.y, r.north, r.east, r.zone}, connection);
  tx.Commit();
}

std::vector<ImageDigitiseRow> ReadImageDigitiseRows(int32_t imageID, const QString& connection) {
  QSqlQuery q =
      FetchSQL(QStringLiteral("SELECT X, Y, North, East, Zone FROM ImageDigitise WHERE ImageID=? ORDER BY rowid"),
               {imageID}, connection);
  std::vector<ImageDigitiseRow> rows;
  while (q.next())
    rows.push_back(
        {q.value(0).toInt(), q.value(1).toInt(), q.value(2).toDouble(), q.value(3).toDouble(), q.value(4).toInt()});
  return rows;
}

std::vector<TImageRow> ListImageRows(const TImageListFilter& f, const QString& connection) {
  QStringList conditions;
  QVariantList values;
  // Group -2 selects images with no group and ignores Area. Otherwise -1 means no condition: Group
  // 3 with Area -1 gives GroupID=?, and Group -1 with Area 5 gives AreaID=?.
  if (f.Group == -2) {
    conditions << QStringLiteral("(GroupID IS NULL)");
  } else if (f.Group != -1 && f.Area == -1) {
    conditions << QStringLiteral("(GroupID=?)");
    values << f.Group;
  } else if (f.Group != -1) {
    conditions << QStringLiteral("(GroupID=? AND AreaID=?)");
    values << f.Group << f.Area;
  } else if (f.Area != -1) {
    conditions << QStringLiteral("(AreaID=?)");
    values << f.Area;
  }
  // Precision images have Generated nonzero and may be narrowed to a Year stored as text. The
  // other branch takes only non-generated rows, with NULL counted as non-generated, and ignores
  // Year.
  if (f.PrecisionOnly) {
    conditions << QStringLiteral("Generated<>0");
    if (f.Year) {
      conditions << QStringLiteral("Year=?");
      values << QString::number(*f.Year);
    }
  } else {
    conditions << QStringLiteral("(Generated=0 OR Generated IS NULL)");
  }
  // A Generated condition is always added, so the WHERE clause is never empty; list rows skip the
  // picture bytes.
  QSqlQuery q =
      FetchSQL(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM Images WHERE ") +
                   conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY Description DESC, ImageID"),
               values, connection);
  std::vector<TImageRow> rows;
  while (q.next()) rows.push_back(RowOf(q, false));
  return rows;
}

}  // namespace trevanix
