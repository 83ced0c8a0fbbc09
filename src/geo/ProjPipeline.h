#pragma once
// The one place that talks to the PROJ library: an operation built from an explicit
// definition string, applied forward or inverse to one position at a time.

#include <QString>
#include <memory>

namespace trevanix {

class ProjPipeline {
public:
  // Raises ECoordsError naming the definition when PROJ refuses it.
  explicit ProjPipeline(const QString& definition);
  ~ProjPipeline();
  ProjPipeline(const ProjPipeline&) = delete;
  ProjPipeline& operator=(const ProjPipeline&) = delete;

  // Coordinates as the operation takes them (radians for geographic input of a projection).
  // Raises ECoordsError when PROJ cannot place the position.
  void forward(double& x, double& y) const;
  void inverse(double& x, double& y) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  void apply(bool forward, double& x, double& y) const;
};

}  // namespace trevanix
