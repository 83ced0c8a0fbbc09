#include "formats/Format.h"

#include "base/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace trevanix {

std::vector<TMapLayer*> VisibleExportLayers(TMap& map) {
  std::vector<TMapLayer*> out;
  for (TMapLayerGroup* g : map.LayerGroups()) {
    if (g->Work() || g->HasFlag(TMapLayerGroup::gfManualLoad)) continue;
    for (TMapLayer* l : g->Layers())
      if (l->Visible() && !l->Work() && !l->HasFlag(TMapLayer::lfManualLoad)) out.push_back(l);
  }
  return out;
}

bool IsExportable(int32_t objectType) { return HasCap(EditCapsOf(objectType), ecMapFeature); }

bool PassesRestriction(const TMapObject& object, const ExportRequest& what) {
  if (!what.restrictTo) return true;
  const TMapRect& b = object.Bounds();
  const TMapRect& v = *what.restrictTo;
  if (what.includePartial) return MapRectsTouch(b, v);
  return b.West > v.West && b.East < v.East && b.North < v.North && b.South > v.South;
}

QString SafeFileComponent(const QString& name) {
  QString out;
  out.reserve(name.size());
  for (QChar c : name) {
    if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32 || c.unicode() == 127)
      out += QLatin1Char('_');
    else
      out += c;
  }
  out.replace(QStringLiteral(".."), QStringLiteral("__"));
  out = out.trimmed();
  if (out.isEmpty() || out == QLatin1String(".")) out = QStringLiteral("_");
  return out;
}

QString FindCompanion(const QString& path, const QString& extension) {
  const QFileInfo fi(path);
  const QString base = fi.completeBaseName();
  const QString wanted = base + QLatin1Char('.') + extension;
  const QDir dir = fi.absoluteDir();
  if (QFileInfo::exists(dir.filePath(wanted))) return dir.filePath(wanted);
  // No name filter: a file name may hold characters that a filter would take as a pattern.
  const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
  for (const QString& n : names)
    if (n.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(n);
  return {};
}

QByteArray ReadWholeFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    throw EMapError(QStringLiteral("Unable to open the file named ") + path +
                    QStringLiteral("\r\rCheck that the file exists, and that it is not being used by another "
                                   "application."));
  return f.readAll();
}

void SettleImportedBounds(const std::vector<TMapLayer*>& layers) {
  std::vector<TMapLayerGroup*> groups;
  std::vector<TMap*> maps;
  for (TMapLayer* l : layers) {
    l->RecalcBounds();  // objects whose vertices were let go keep their stored bounds
    if (std::find(groups.begin(), groups.end(), l->Group()) == groups.end()) groups.push_back(l->Group());
  }
  for (TMapLayerGroup* g : groups) {
    TMapRect r = EmptyMapRect();
    for (TMapLayer* l : g->Layers()) UnionMapRect(r, l->Bounds());
    g->SetBounds(r);
    if (std::find(maps.begin(), maps.end(), g->Map()) == maps.end()) maps.push_back(g->Map());
  }
  for (TMap* m : maps) {
    TMapRect r = EmptyMapRect();
    for (TMapLayerGroup* g : m->LayerGroups()) UnionMapRect(r, g->Bounds());
    m->SetBounds(r);
  }
}

}  // namespace trevanix
