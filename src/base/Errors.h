#pragma once
// Exception classes. Every error that reaches the user carries its message;
// SilentAbort ends a command without showing anything.

#include <QString>
#include <exception>
#include <string>

namespace trevanix {

class Exception : public std::exception {
public:
  explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toStdString()) {}
  const QString& message() const noexcept { return message_; }
  const char* what() const noexcept override { return utf8_.c_str(); }

private:
  QString message_;
  std::string utf8_;
};

// Errors of the map model and the map store.
class EMapError : public Exception {
public:
  using Exception::Exception;
};

// Errors of coordinate systems and their conversions.
class ECoordsError : public Exception {
public:
  using Exception::Exception;
};

// Errors of the geodetic arithmetic (ellipsoid not chosen, no convergence).
class EGeoMathErr : public Exception {
public:
  using Exception::Exception;
};

// A text that is not a number, a format string that does not fit its arguments.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A floating-point value that cannot become an integer (NaN, infinite, out of range).
class EInvalidOp : public Exception {
public:
  EInvalidOp() : Exception(QStringLiteral("Invalid floating point operation")) {}
  using Exception::Exception;
};

// Ends the current command without a message (the user cancelled, or the message was shown already).
class SilentAbort : public Exception {
public:
  SilentAbort() : Exception(QStringLiteral("Operation aborted")) {}
};

}  // namespace trevanix
