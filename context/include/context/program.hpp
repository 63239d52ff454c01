// Assembles one run of the program: the console over its backend, the
// screen, the suite runtime, the entry-form reader, the log-in of the
// workstation's operator and the function registrations. The program's main
// and every test fixture build the program through it, so that each process
// has one context assembled one way.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "context/app.hpp"
#include "suite/runtime.hpp"
#include "term/console.hpp"
#include "ui/read.hpp"
#include "ui/ui.hpp"

namespace context {

struct ProgramOptions {
  // Root, settings and the runtime's hooks; the screen is set by the program.
  suite::RuntimeOptions runtime;
  // The terminal, or a headless backend in tests.
  std::unique_ptr<term::Backend> backend;
  std::filesystem::path menuFile;
  // The registration lists of the program (subsystem 1 first).
  std::function<void(App&)> registerSubsystems;
};

class Program {
public:
  explicit Program(ProgramOptions options);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  term::Console& console() { return *con_; }
  ui::Ui& ui() { return *ui_; }
  suite::Runtime& runtime() { return *rt_; }
  ui::Reader& reader() { return *reader_; }
  App& app() { return *app_; }

private:
  std::unique_ptr<term::Console> con_;
  std::unique_ptr<ui::Ui> ui_;
  std::unique_ptr<suite::Runtime> rt_;
  std::unique_ptr<ui::Reader> reader_;
  std::unique_ptr<App> app_;
};

}  // namespace context
