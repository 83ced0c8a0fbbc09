/*
 * Wraps PROJ for the rest of the program. Each ProjPipeline owns its own PJ_CONTEXT and one PJ
 * operation, both held through unique_ptr deleters in Impl, so destroying the pipeline frees them.
 * The string constructor and Between both build on the private constructor, which makes the
 * context first; forward and inverse both go through apply, which turns any PROJ failure into
 * ECoordsError. IdentifyEpsg and PrjText each make a throwaway context for one lookup.
 * SystemOfEpsg and EpsgOfSystem translate EPSG codes through two fixed tables without touching
 * PROJ.
 */
#include "geo/ProjPipeline.h"

#include "base/Errors.h"
#include "geo/CoordSystems.h"

#include <proj.h>

#include <cmath>

namespace trevanix {

namespace {

struct ContextDeleter {
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
struct PjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
};

}  // namespace

struct ProjPipeline::Impl {
  std::unique_ptr<PJ_CONTEXT, ContextDeleter> context;
  std::unique_ptr<PJ, PjDeleter> pj;
  QString definition;
};

ProjPipeline::ProjPipeline() : impl_(std::make_unique<Impl>()) {
  impl_->context.reset(proj_context_create());
  if (!impl_->context) throw ECoordsError(QStringLiteral("PROJ: no context"));
  proj_log_level(impl_->context.get(), PJ_LOG_NONE);  // errors come back as exceptions, not on stderr
}

std::unique_ptr<ProjPipeline> ProjPipeline::Between(const QString& from, const QString& to) {
  // make_unique cannot reach the private constructor, hence the plain new; if the throw below
  // leaves, the unique_ptr frees the pipeline and its context.
  std::unique_ptr<ProjPipeline> p(new ProjPipeline());
  p->impl_->definition = from + QStringLiteral(" to ") + to;
  PJ_CONTEXT* c = p->impl_->context.get();
  std::unique_ptr<PJ, PjDeleter> raw(
      proj_create_crs_to_crs(c, from.toUtf8().constData(), to.toUtf8().constData(), nullptr));
  // The normalised operation (east then north, longitude then latitude) is a new PJ; raw keeps the
  // original only until this function returns.
  if (raw) p->impl_->pj.reset(proj_normalize_for_visualization(c, raw.get()));
  if (!p->impl_->pj) throw ECoordsError(QStringLiteral("PROJ knows no way from %1 to %2").arg(from, to));
  return p;
}

ProjPipeline::ProjPipeline(const QString& definition) : ProjPipeline() {
  impl_->definition = definition;
  impl_->pj.reset(proj_create(impl_->context.get(), definition.toUtf8().constData()));
  if (!impl_->pj) {
    // There is no PJ to ask, so the error is read from the context.
    const int err = proj_context_errno(impl_->context.get());
    throw ECoordsError(QStringLiteral("PROJ cannot use \"%1\": %2")
                           .arg(definition, QString::fromUtf8(proj_context_errno_string(impl_->context.get(), err))));
  }
}

ProjPipeline::~ProjPipeline() = default;

// The errno is reset first so an error left from an earlier call is not reported for this one. x
// and y are written only after the checks, so on a throw they still hold the input.
void ProjPipeline::apply(bool forward, double& x, double& y) const {
  PJ* pj = impl_->pj.get();
  proj_errno_reset(pj);
  const PJ_COORD out = proj_trans(pj, forward ? PJ_FWD : PJ_INV, proj_coord(x, y, 0, 0));
  const int err = proj_errno(pj);
  // A failed transform gives HUGE_VAL coordinates, which are not finite, so a position outside the
  // projection is caught even when PROJ sets no errno.
  if (err != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL) {
    const QString why = err ? QString::fromUtf8(proj_context_errno_string(impl_->context.get(), err))
                            : QStringLiteral("position outside the projection");
    // Leaves the PJ without a pending error after the throw.
    proj_errno_reset(pj);
    throw ECoordsError(QStringLiteral("PROJ cannot convert the position: ") + why);
  }
  x = out.xy.x;
  y = out.xy.y;
}

void ProjPipeline::forward(double& x, double& y) const { apply(true, x, y); }
void ProjPipeline::inverse(double& x, double& y) const { apply(false, x, y); }

// ---- naming coordinate reference systems ---------------------------------------------------------

namespace {

// A null context makes the callers return nothing rather than throw.
struct Naming {
  std::unique_ptr<PJ_CONTEXT, ContextDeleter> context{proj_context_create()};
  Naming() {
    if (context) proj_log_level(context.get(), PJ_LOG_NONE);
  }
};

}  // namespace

// "EPSG:" texts go through proj_create, anything else through the WKT parser; the warning and
// error lists are freed unread. A CRS that carries its own EPSG id is answered at once; otherwise
// only the first candidate of proj_identify is taken, and only when its confidence is at least 70.
std::optional<int> IdentifyEpsg(const QString& text) {
  Naming n;
  PJ_CONTEXT* c = n.context.get();
  if (!c) return std::nullopt;
  const QByteArray utf8 = text.trimmed().toUtf8();
  if (utf8.isEmpty()) return std::nullopt;
  PROJ_STRING_LIST warnings = nullptr, errors = nullptr;
  std::unique_ptr<PJ, PjDeleter> crs(utf8.startsWith("EPSG:")
                                         ? proj_create(c, utf8.constData())
                                         : proj_create_from_wkt(c, utf8.constData(), nullptr, &warnings, &errors));
  proj_string_list_destroy(warnings);
  proj_string_list_destroy(errors);
  if (!crs || !proj_is_crs(crs.get())) return std::nullopt;
  // A CRS that names its own code needs no search.
  if (const char* auth = proj_get_id_auth_name(crs.get(), 0); auth && QByteArray(auth) == "EPSG")
    if (const char* code = proj_get_id_code(crs.get(), 0)) return QByteArray(code).toInt();
  int* confidence = nullptr;
  PJ_OBJ_LIST* found = proj_identify(c, crs.get(), "EPSG", nullptr, &confidence);
  std::optional<int> out;
  if (found && proj_list_get_count(found) > 0 && confidence && confidence[0] >= 70) {
    std::unique_ptr<PJ, PjDeleter> best(proj_list_get(c, found, 0));
    if (best)
      if (const char* code = proj_get_id_code(best.get(), 0)) out = QByteArray(code).toInt();
  }
  proj_int_list_destroy(confidence);
  proj_list_destroy(found);
  return out;
}

// The WKT returned by proj_as_wkt belongs to crs, so it is copied into the QString before crs is
// destroyed at return.
QString PrjText(int epsg) {
  Naming n;
  PJ_CONTEXT* c = n.context.get();
  if (!c) return {};
  std::unique_ptr<PJ, PjDeleter> crs(proj_create(c, QByteArray("EPSG:" + QByteArray::number(epsg)).constData()));
  if (!crs) return {};
  const char* const options[] = {"MULTILINE=NO", nullptr};
  const char* wkt = proj_as_wkt(c, crs.get(), PJ_WKT1_ESRI, options);
  return wkt ? QString::fromUtf8(wkt) : QString();
}

// ---- the program's systems by EPSG code -----------------------------------------------------------

namespace {

struct Plain {
  int epsg;
  int system;
};
// Systems without zones; SystemOfEpsg gives them zone 0.
constexpr Plain kPlain[] = {{4326, mcWGS84}, {4283, mcGDA94}, {4202, mcAGD66}, {4203, mcAGD84}, {27200, mcNZMG}};
// Zoned grids: the code is the base plus the zone.
struct Zoned {
  int base;
  int system;
};
constexpr Zoned kZoned[] = {{28300, mcMGA94}, {20300, mcAMG84}};
// MGA94 zone 55 is EPSG 28355 and AMG84 zone 56 is 20356; codes outside 28346..28359 or
// 20346..20359 match no zoned grid.
constexpr int kFirstZone = 46, kLastZone = 59;  // Australia and its waters

}  // namespace

// The plain table is searched first, then the zoned ranges: 28355 gives {mcMGA94, 55}, 28345 gives
// nothing.
std::optional<TSystemZone> SystemOfEpsg(int epsg) {
  for (const Plain& p : kPlain)
    if (p.epsg == epsg) return TSystemZone{p.system, 0};
  for (const Zoned& z : kZoned)
    if (epsg >= z.base + kFirstZone && epsg <= z.base + kLastZone) return TSystemZone{z.system, epsg - z.base};
  return std::nullopt;
}

// The zone is ignored for plain systems; a zoned system with zone 60 gives nothing.
std::optional<int> EpsgOfSystem(int system, int zone) {
  for (const Plain& p : kPlain)
    if (p.system == system) return p.epsg;
  for (const Zoned& z : kZoned)
    if (z.system == system && zone >= kFirstZone && zone <= kLastZone) return z.base + zone;
  return std::nullopt;
}

}  // namespace trevanix
