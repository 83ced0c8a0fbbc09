#include "geo/ProjPipeline.h"

#include "base/Errors.h"

#include <proj.h>

#include <cmath>

namespace trevanix {

struct ProjPipeline::Impl {
  struct ContextDeleter {
    void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
  };
  struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
  };
  std::unique_ptr<PJ_CONTEXT, ContextDeleter> context;
  std::unique_ptr<PJ, PjDeleter> pj;
  QString definition;
};

ProjPipeline::ProjPipeline(const QString& definition) : impl_(std::make_unique<Impl>()) {
  impl_->definition = definition;
  impl_->context.reset(proj_context_create());
  if (!impl_->context) throw ECoordsError(QStringLiteral("PROJ: no context"));
  proj_log_level(impl_->context.get(), PJ_LOG_NONE);  // errors come back as exceptions, not on stderr
  impl_->pj.reset(proj_create(impl_->context.get(), definition.toUtf8().constData()));
  if (!impl_->pj) {
    const int err = proj_context_errno(impl_->context.get());
    throw ECoordsError(QStringLiteral("PROJ cannot use \"%1\": %2")
                           .arg(definition, QString::fromUtf8(proj_context_errno_string(impl_->context.get(), err))));
  }
}

ProjPipeline::~ProjPipeline() = default;

void ProjPipeline::apply(bool forward, double& x, double& y) const {
  PJ* pj = impl_->pj.get();
  proj_errno_reset(pj);
  const PJ_COORD out = proj_trans(pj, forward ? PJ_FWD : PJ_INV, proj_coord(x, y, 0, 0));
  const int err = proj_errno(pj);
  if (err != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || out.xy.x == HUGE_VAL) {
    const QString why = err ? QString::fromUtf8(proj_context_errno_string(impl_->context.get(), err))
                            : QStringLiteral("position outside the projection");
    proj_errno_reset(pj);
    throw ECoordsError(QStringLiteral("PROJ cannot convert the position: ") + why);
  }
  x = out.xy.x;
  y = out.xy.y;
}

void ProjPipeline::forward(double& x, double& y) const { apply(true, x, y); }
void ProjPipeline::inverse(double& x, double& y) const { apply(false, x, y); }

}  // namespace trevanix
