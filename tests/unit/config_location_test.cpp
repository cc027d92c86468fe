// Where the programs look for their configuration, and where a copied
// example would be read from: pure logic over the environment's values and
// a set of files that stand.
#include "config/config_location.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarv {
namespace {

// A name given with -c is taken without looking further, even if no such file stands. Otherwise
// the line mode's own file in the folder comes first, then tarv.dat in the start directory, then
// tarv.dat in the folder.
TEST(ConfigLocation, ThePlacesInTheirOrderAndWhereACopyGoes) {
  struct Case {
    const char* what;
    std::string named, folder_first;
    const char* xdg;
    std::set<std::string> there;
    std::string path, copy_to;
    std::vector<std::string> tried;
  };
  // Where a file is found, the copy target is that same file. Where none is, the path stays
  // "tarv.dat" and the copy goes to the folder: to terminal.dat in line mode, else to tarv.dat.
  const std::string user = "/x/tarvane/tarv.dat", term = "/x/tarvane/terminal.dat";
  const Case cases[] = {
      {"nothing there", "", "", "/x", {}, "tarv.dat", user, {"tarv.dat", user}},
      {"the start directory's",
       "",
       "",
       "/x",
       {"tarv.dat", user},
       "tarv.dat",
       "tarv.dat",
       {"tarv.dat"}},
      {"the folder's", "", "", "/x", {user}, user, user, {"tarv.dat", user}},
      {"line mode: terminal.dat before all",
       "",
       "terminal.dat",
       "/x",
       {"tarv.dat", term},
       term,
       term,
       {term}},
      {"line mode without terminal.dat",
       "",
       "terminal.dat",
       "/x",
       {"tarv.dat"},
       "tarv.dat",
       "tarv.dat",
       {term, "tarv.dat"}},
      {"line mode, nothing there: copy to terminal.dat",
       "",
       "terminal.dat",
       "/x",
       {},
       "tarv.dat",
       term,
       {term, "tarv.dat", user}},
      {"line mode, -c wins", "t.dat", "terminal.dat", "/x", {term}, "t.dat", "t.dat", {"t.dat"}},
      {"no folder at all", "", "terminal.dat", nullptr, {}, "tarv.dat", "tarv.dat", {"tarv.dat"}},
  };
  for (const Case& c : cases) {
    // The lambda answers from the case's set, so no real file is touched. `tried` also shows that
    // the search stops at the first hit.
    const ConfigLocation where = FindConfigFile(
        c.named, c.xdg, nullptr, [&c](const std::string& p) { return c.there.count(p) > 0; },
        c.folder_first);
    EXPECT_EQ(where.path, c.path) << c.what;
    EXPECT_EQ(where.copy_to, c.copy_to) << c.what;
    EXPECT_EQ(where.tried, c.tried) << c.what;
  }
}

}  // namespace
}  // namespace tarv
