#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vars/store.hpp"

using core::Value;
using vars::Scope;
using vars::Store;

namespace {

std::vector<std::string> visibleNames(Store& s) {
  std::vector<std::string> out;
  s.forEachVisible([&](const std::string& n, Value&, Scope) { out.push_back(n); });
  return out;
}

}  // namespace

TEST(Store, DynamicScopeAndFrames) {
  Store s;
  s.declarePublic("wz_pict") = Value("999.99");
  auto gen0 = s.generation();
  {
    Store::Frame caller(s);
    s.declarePrivate("WZ_PICT") = Value("99");
    EXPECT_NE(s.generation(), gen0);
    {
      Store::Frame callee(s);
      // The callee sees the caller's private, the newest binding.
      EXPECT_EQ(s.find("Wz_Pict")->str(), "99");
      EXPECT_EQ(s.scopeOf("wz_pict"), Scope::Private);
      s.declarePrivate("wz_pict") = Value(7);
      s.assign("tmp", Value(true));  // unknown name: private of this frame
      EXPECT_EQ(s.find("wz_pict")->num(), 7);
    }
    EXPECT_FALSE(s.exists("tmp"));
    EXPECT_EQ(s.find("wz_pict")->str(), "99");
  }
  EXPECT_EQ(s.find("wz_pict")->str(), "999.99");
  EXPECT_EQ(s.scopeOf("wz_pict"), Scope::Public);
  EXPECT_EQ(s.find("nothing"), nullptr);
}

TEST(Store, PublicDeclarationAndRelease) {
  Store s;
  EXPECT_FALSE(s.declarePublic("p").logical());  // a new public is .F.
  s.assign("p", Value(5));
  s.declarePublic("P");  // exists: left as it is
  EXPECT_EQ(s.find("p")->num(), 5);
  {
    Store::Frame f(s);
    s.declarePrivate("p");
    EXPECT_TRUE(s.find("p")->isNil());
    s.declarePublic("q");
    s.declarePrivate("q") = Value("priv");
    s.release("q");  // the private goes, the public below shows again
    EXPECT_EQ(s.scopeOf("q"), Scope::Public);
    s.release("p");
    EXPECT_EQ(s.find("p")->num(), 5);
    s.declarePrivate("r");
    s.declarePrivate("r") = Value(2);
    s.release("r");
    EXPECT_TRUE(s.find("r")->isNil());
  }  // the frame's end must not pop the released bindings a second time
  EXPECT_EQ(s.find("p")->num(), 5);
  EXPECT_FALSE(s.exists("r"));
  s.release("p");
  EXPECT_FALSE(s.exists("p"));
  s.release("p");  // releasing an unknown name is harmless
  EXPECT_TRUE(s.exists("q"));
}

TEST(Store, ReferenceArgumentsShareTheCell) {
  Store s;
  s.declarePrivate("total") = Value(1);
  vars::Cell cell = s.findCell("total");
  {
    Store::Frame callee(s);
    s.bindPrivate("n", cell);
    s.assign("N", Value(42));
  }
  EXPECT_EQ(s.find("total")->num(), 42);
  EXPECT_FALSE(s.exists("n"));
}

TEST(Store, SpellingOrderAndClear) {
  Store s;
  s.declarePublic("wz_Sl");
  s.assign("WZ_sl", Value("A"));
  s.declarePublic("symbol_ww");
  {
    Store::Frame f(s);
    s.declarePrivate("WZ_SL");  // newest binding: listed last, first spelling kept
    EXPECT_EQ(visibleNames(s), (std::vector<std::string>{"symbol_ww", "wz_Sl"}));
    s.clearAll();
    EXPECT_TRUE(visibleNames(s).empty());
    s.declarePrivate("x");
  }
  EXPECT_FALSE(s.exists("x"));
  EXPECT_FALSE(s.exists("wz_sl"));
}

TEST(Store, ReleaseWhileVisiting) {
  Store s;
  for (const char* n : {"ver_a", "ver_b", "keep", "VER_C"}) s.declarePublic(n);
  s.forEachVisible([&](const std::string& n, Value&, Scope) {
    if (n.size() > 4 && (n.compare(0, 4, "ver_") == 0 || n.compare(0, 4, "VER_") == 0)) s.release(n);
  });
  EXPECT_EQ(visibleNames(s), (std::vector<std::string>{"keep"}));
}
