#include "core/error.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "core/paths.hpp"

namespace core {

IoError::IoError(std::string op, std::string file, int errnum, std::string detail)
    : Error(ErrorKind::Io, std::move(op), file, errnum,
            file + ": " + (detail.empty() ? std::string(std::strerror(errnum)) : detail)) {}

Cause causeOfErrno(int errnum) {
  switch (errnum) {
    case ENOENT:
    case ENOTDIR: return Cause::Missing;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Cause::NoSpace;
    case EROFS:
    case EACCES:
    case EPERM: return Cause::ReadOnly;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EDEADLK: return Cause::InUse;
    default: return Cause::OtherIo;
  }
}

Cause Error::cause() const {
  if (cause_ >= 0) return static_cast<Cause>(cause_);
  switch (kind_) {
    case ErrorKind::Lock: return Cause::InUse;
    case ErrorKind::Format: return Cause::Damaged;
    case ErrorKind::Io: return errnum_ ? causeOfErrno(errnum_) : Cause::OtherIo;
    default: return Cause::BadValue;
  }
}

Cause causeOf(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->cause();
  if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) {
    const auto& code = sys->code();
    return code.category() == std::generic_category() || code.category() == std::system_category()
               ? causeOfErrno(code.value())
               : Cause::OtherIo;
  }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return Cause::NoSpace;
  return Cause::BadValue;
}

namespace {

// The path a technical message begins with ("/x/y.dbf: ...").
std::string leadingPath(const std::string& message) {
  const auto colon = message.find(": ");
  if (colon == std::string::npos) return {};
  std::string f = message.substr(0, colon);
  return f.find('/') != std::string::npos && f.find(' ') == std::string::npos ? f : std::string();
}

int errnumOf(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->errnum();
  if (const auto* sys = dynamic_cast<const std::system_error*>(&e)) return sys->code().value();
  return 0;
}

// The first of the path and the folders on its way that stands but is no
// folder; the path itself when none is seen so.
std::string notFolder(const std::string& file) {
  std::error_code ec;
  for (std::filesystem::path p(file); !p.empty(); p = p.parent_path()) {
    const auto st = std::filesystem::status(p, ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_directory(st)) return p.string();
    if (p == p.parent_path()) break;
  }
  return file;
}

}  // namespace

std::string fileOf(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) {
    if (!err->file().empty()) return err->file();
    return leadingPath(err->message());
  }
  if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) return fe->path1().string();
  return {};
}

std::string causeText(Cause cause, const std::string& file, int errnum) {
  const std::string f = file.empty() ? std::string() : " " + file;
  switch (cause) {
    case Cause::InUse:
      return file.empty() ? "Dane sa` ux`ywane na innym stanowisku !" : "Plik" + f + " jest ux`ywany na innym stanowisku !";
    case Cause::Damaged: return file.empty() ? "Dane sa` uszkodzone !" : "Plik" + f + " jest uszkodzony !";
    case Cause::Missing:
      // a file where a folder is needed (the path itself or a folder on its way)
      if (errnum == ENOTDIR)
        return file.empty() ? "W miejscu katalogu jest plik !" : "Plik " + notFolder(file) + " nie jest katalogiem !";
      return file.empty() ? "Brak potrzebnego pliku !" : "Brak pliku" + f + " !";
    case Cause::NoSpace: return "Brak miejsca na dysku" + (file.empty() ? std::string() : " na zapis pliku" + f) + " !";
    case Cause::ReadOnly: return file.empty() ? "Brak prawa zapisu !" : "Brak prawa zapisu pliku" + f + " !";
    case Cause::OtherIo:
      return "Bl`a`d odczytu lub zapisu" + (file.empty() ? std::string() : " pliku" + f) +
             (errnum ? " (bl`a`d systemu nr " + std::to_string(errnum) + ")" : std::string()) + " !";
    case Cause::BadValue:
    case Cause::Told: break;
  }
  return "Niepoprawna wartos`c` - operacja przerwana !";
}

std::string errorText(const std::exception& e) {
  const Cause c = causeOf(e);
  if (c == Cause::Told) return static_cast<const Error&>(e).message();
  if (const auto* path = dynamic_cast<const PathError*>(&e); path && !path->file().empty())
    return "Nazwa " + path->file() + " wychodzi poza dozwolony katalog - operacja przerwana !";
  if (const auto* err = dynamic_cast<const Error*>(&e); err && c == Cause::BadValue) switch (err->kind()) {
      case ErrorKind::Syntax: return "Bl`a`d w zapisie wyraz`enia - operacja przerwana !";
      case ErrorKind::UnknownVariable: return "Nieznana zmienna w wyraz`eniu - operacja przerwana !";
      case ErrorKind::UnknownFunction: return "Nieznana funkcja w wyraz`eniu - operacja przerwana !";
      case ErrorKind::TypeMismatch: return "Niezgodne typy danych w wyraz`eniu - operacja przerwana !";
      case ErrorKind::DivisionByZero: return "Dzielenie przez zero - operacja przerwana !";
      case ErrorKind::Restricted: return "Operacja niedozwolona w tym miejscu - przerwana !";
      default: break;
    }
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Brak pamie`ci - operacja przerwana !";
  return causeText(c, fileOf(e), errnumOf(e));
}

}  // namespace core
