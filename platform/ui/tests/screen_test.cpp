// The screen base: the key table drives the dispatch and the status line;
// the window, colours, status line and title row come back on every way out.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "fixture.hpp"
#include "ui/screen.hpp"

namespace {

using namespace ui;
namespace key = term::key;

TEST(Screen, TheKeyTableDrivesTheDispatchAndTheStatusLine) {
  UiFixture f;
  std::vector<std::string> done;
  std::string status;
  const KeyTable* seen = nullptr;
  {
    Screen s(f.ui);
    s.openWindow(kStyleTitled, 0, 0, 22, 79, "Okno", kSetFull);
    s.keys()
        .add({key::Enter}, "Enter", "Edycja", [&](int) { done.push_back("Enter"); return Next::Go; })
        .exit({key::Esc, key::CtrlW}, "Esc/Ctrl_W", "Koniec")
        .add({key::F4, key::F5}, "F4", "Wykaz", [&](int k) { done.push_back(k == key::F4 ? "F4" : "F5"); return Next::Go; })
        .quiet({key::Right}, [&](int) { done.push_back("Right"); return Next::Go; });
    f.keys->keys({key::Enter, key::F5, 'x', key::Right})
        .then([&] {
          status = f.keys->line(kStatusRow);
          seen = f.ui.activeKeys();
          ASSERT_NE(seen, nullptr);
          EXPECT_EQ(keyTableMismatch(*seen, status), "");
        })
        .keys({key::F4, key::CtrlW});
    EXPECT_EQ(s.run(nullptr), key::CtrlW);
  }
  EXPECT_EQ(done, (std::vector<std::string>{"Enter", "F5", "Right", "F4"}));
  EXPECT_EQ(status.rfind("Enter-Edycja, F4-Wykaz, Esc/Ctrl_W-Koniec ", 0), 0u) << status;
  EXPECT_EQ(f.ui.activeKeys(), nullptr);
}

TEST(Screen, AnExitActionMayKeepTheScreenOpen) {
  UiFixture f;
  int asked = 0;
  Screen s(f.ui);
  s.keys().exit({key::Esc}, "Esc", "Koniec", [&](int) { return ++asked < 2 ? Next::Go : Next::Stop; });
  f.keys->keys({key::Esc, key::Esc});
  EXPECT_EQ(s.run(nullptr), key::Esc);
  EXPECT_EQ(asked, 2);
}

TEST(Screen, EveryWayOutGivesBackWindowColoursStatusAndTitle) {
  for (const bool fails : {false, true}) {
    UiFixture f;
    f.ui.status("Przed");
    f.ui.say(kTitleRow, 0, "Tytul przed", f.ui.color(kSetTitle, 1));
    const int set = f.ui.currentSet();
    const std::size_t windows = f.ui.windows().size();
    const std::string before = f.text();
    try {
      Screen s(f.ui);
      s.openWindow(kStyleTitled, 0, 0, 22, 79, "Okno", kSetFull);
      s.openWindow(kStyleFrame, 2, 1, 21, 78, "", kSetPane);
      s.useColours(kSetPane);
      s.title("Tytul ekranu");
      s.keys().add({key::Enter}, "Enter", "Edycja", [&](int) -> Next {
        if (fails) throw std::runtime_error("awaria");
        return Next::Stop;
      });
      f.keys->keys({key::Enter});
      s.run(nullptr);
    } catch (const std::runtime_error&) {
      EXPECT_TRUE(fails);
    }
    EXPECT_EQ(f.ui.windows().size(), windows);
    EXPECT_EQ(f.ui.currentSet(), set);
    EXPECT_EQ(f.ui.statusText(), "Przed");
    EXPECT_EQ(f.text(), before);  // the title row and what lay under the windows
  }
}

// A screen without a list whose key (or whose way out) meets data in use
// on another workstation stays: the clerk is told the failure's standard
// message, nothing is read or acted on before the next key, which takes the
// way out when it is one and otherwise has the screen's rows read again and
// acts. Other failures still end the screen.
TEST(Screen, DataInUseElsewhereKeepsAScreenWithoutAListOpen) {
  const auto inUse = [] {
    return core::Error(core::ErrorKind::Lock, "lock", "/dane/zunta/czas_p.dbf.jrn", EAGAIN, "held");
  };
  UiFixture f;
  f.ui.status("Przed");
  std::vector<std::string> done, told;
  int rereads = 0, exits = 0;
  {
    Screen s(f.ui);
    s.openWindow(kStyleTitled, 0, 0, 22, 79, "Okno", kSetFull);
    s.keys()
        .add({key::F4}, "F4", "Wykaz",
             [&](int) -> Next {
               done.push_back("F4");
               if (done.size() == 1) throw inUse();
               return Next::Go;
             })
        .exit({key::Esc}, "Esc", "Koniec", [&](int) -> Next {
          if (++exits == 1) throw inUse();
          return Next::Stop;
        });
    s.reread = [&] { ++rereads; };
    f.keys->key(key::F4)
        .then([&] { told.push_back(f.text()); })
        .keys({key::F12, key::F4, key::F4, key::Esc})
        .then([&] { told.push_back(f.text()); })
        .keys({key::F12, key::Esc});
    EXPECT_EQ(s.run(nullptr), key::Esc);
  }
  ASSERT_EQ(told.size(), 2u);
  for (const std::string& t : told)
    EXPECT_NE(t.find("Plik /dane/zunta/czas_p.dbf.jrn jest używany na innym stanowisku !"), std::string::npos) << t;
  EXPECT_EQ(done, (std::vector<std::string>{"F4", "F4", "F4"}));
  EXPECT_EQ(rereads, 1);  // the way out leaves before anything is read
  EXPECT_EQ(exits, 2);
  EXPECT_TRUE(f.keys->scriptDone());
  EXPECT_TRUE(f.ui.windows().empty());
  EXPECT_EQ(f.ui.statusText(), "Przed");
  // a failure of another kind ends the screen
  Screen s(f.ui);
  s.keys().add({key::F4}, "F4", "Wykaz", [](int) -> Next {
    throw core::Error(core::ErrorKind::Io, "write", "/dane/zunta/czas_p.dbf", ENOSPC, "full");
  });
  f.keys->key(key::F4);
  EXPECT_THROW(s.run(nullptr), core::Error);
}

// Lines longer than the row are fitted by one rule; the way out stays whole.
TEST(Screen, LongStatusLinesFitTheRowAndKeepTheWayOut) {
  const struct {
    std::string line;
    std::string exit;
  } cases[] = {
      {"Ctrl_\x18\x19-Miesia`ce, Ctrl_\x1a\x1b-Pracow., Enter-Edycja, F4-Minuty, F8-Przelicz, Esc/Ctrl_W-Wyjs`cie",
       "Esc/Ctrl_W-Wyjs`cie"},
      {"Enter - wskazanie danej pl`acowej, Del - kasuj wskazanie, Spacja-zmiana, Esc/Ctrl_W - koniec",
       "Esc/Ctrl_W-koniec"},
      {"Enter-Pol`a`czenie/Edycja, F4-Wypel`nienie, Ctrl+F4-Zerowanie, Del-Odl`a`czenie, Esc/Ctrl_W-Koniec, "
       "F10-Przeliczenie dni urlopu na godziny",
       "Esc/Ctrl_W-Koniec"},
      {"\x18\x19/Pierw.znak-Wybo`r, Ins-Oznacz/Anuluj, F3-Ozn.wszystkie, Enter-Potwierdz., Esc-Rezygn.", "Esc-Rezygn."},
      {"Enter-Edycja, F4-Wzorzec, Ins-Nowy, Del-Kasuj, F8-Kopiuj, Ctrl+F8-Kopiuj wszystkie, Bcs/F10-nowe szuk., "
       "Esc/Ctrl_W - Koniec",
       "Esc/Ctrl_W-Koniec"},
  };
  // the labels of the fitted line, one per item
  auto labels = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      const std::string part = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      const std::size_t dash = part.find('-', 1);
      out.push_back(dash == std::string::npos ? std::string() : part.substr(dash + 1));
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  };
  for (const auto& c : cases) {
    const std::string fitted = fitStatus(c.line);
    EXPECT_LE(shownWidth(fitted), 80) << fitted;
    // two keys are never told apart by nothing but their key
    const std::vector<std::string> l = labels(fitted);
    for (std::size_t i = 0; i < l.size(); ++i)
      for (std::size_t j = i + 1; j < l.size(); ++j)
        if (!l[i].empty()) { EXPECT_NE(l[i], l[j]) << fitted; }
    EXPECT_NE(fitted.find(c.exit), std::string::npos) << fitted;
    EXPECT_EQ(statusKeys(fitted), statusKeys(c.line)) << fitted;
    std::printf("%s\n  -> %s\n", shown(c.line).c_str(), shown(fitted).c_str());
  }
  EXPECT_EQ(fitStatus("Enter-Edycja, Esc-Koniec"), "Enter-Edycja, Esc-Koniec");
  // "Kopiuj" and "Kopiuj wszystkie": the second cut word by word once its start alone is the first's
  EXPECT_NE(fitStatus(cases[4].line).find(",F8-Kop.,Ctrl+F8-K.w.,"), std::string::npos) << fitStatus(cases[4].line);
}

}  // namespace
