#include "door/name_key_table.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Grown from nothing, and grown beyond what was reserved.
TEST(NameKeyTableTest, DenseIdsThroughEveryGrowth) {
  for (std::size_t reserved : {0, 3000}) {
    SCOPED_TRACE(reserved);
    NameKeyTable table;
    table.Reserve(reserved);
    EXPECT_EQ(table.Find("x"), -1);
    for (int i = 0; i < 10000; ++i) {
      std::string key = "Caller " + std::to_string(i);
      ASSERT_EQ(table.Insert(key), i);
      ASSERT_EQ(table.Insert(key), i) << "a key enters once";
    }
    EXPECT_EQ(table.Size(), 10000);
    for (int i = 0; i < 10000; ++i) {
      std::string key = "Caller " + std::to_string(i);
      ASSERT_EQ(table.Find(key, NameKeyTable::Hash(key)), i);
      ASSERT_EQ(table.Key(i), key);
    }
    EXPECT_EQ(table.Find("Caller"), -1);
    EXPECT_EQ(table.Find("Caller 1 "), -1);
    EXPECT_EQ(table.Find(std::string("Caller 1\0", 9)), -1);
    EXPECT_EQ(table.Find(""), -1);
    EXPECT_EQ(table.Insert(""), 10000);
    EXPECT_EQ(table.Find(""), 10000);
  }
}

// A name is found by its ProperText: the case of "a" to "z" does not matter,
// blanks, other letters and length do; keys are stored in proper case and
// cut to 35 characters, and a longer name is in no table.
TEST(NameKeyTableTest, FindsANameByItsProperText) {
  NameKeyTable table;
  std::int32_t smith = table.Insert("jOHN smith");
  std::int32_t accented = table.Insert("\x82mile");  // é, not a letter to ProperText
  EXPECT_EQ(table.Key(smith), "John Smith");
  struct Case {
    const char* name;
    std::int32_t id;
  };
  for (const Case& c : std::vector<Case>{{"John Smith", smith},
                                         {"JOHN SMITH", smith},
                                         {"john smith", smith},
                                         {"John  Smith", -1},
                                         {"John Smith ", -1},
                                         {" John Smith", -1},
                                         {"John Smit", -1},
                                         {"\x82MILE", accented},
                                         {"\x90mile", -1}}) {  // É is another byte
    EXPECT_EQ(table.Find(c.name), c.id) << c.name;
  }
  std::int32_t cut = table.Insert(std::string(40, 'k'));
  EXPECT_EQ(table.Key(cut), "K" + std::string(34, 'k'));
  EXPECT_EQ(table.Find(std::string(35, 'K')), cut);
  EXPECT_EQ(table.Find(std::string(36, 'k')), -1);
}

// A run of look-ups answers as the look-ups one at a time, whatever the mix,
// and a run of entries as the entries one at a time, a name given twice in
// one run included; a run of any length is taken whole.
TEST(NameKeyTableTest, RunsAnswerAsSingleCalls) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    std::string name = (i % 3 == 0 ? "USER number " : "user number ") + std::to_string(i % 1700);
    if (i % 7 == 0) name += std::string(30, 'x');  // too long for a key
    if (i % 11 == 0) name.clear();
    names.push_back(name);
  }
  const std::vector<std::string_view> views(names.begin(), names.end());
  for (std::size_t count : {0, 1, 63, 64, 65, 129, 3000}) {
    SCOPED_TRACE(count);
    NameKeyTable singly, in_runs;
    for (std::size_t i = 0; i < count; i += 2) singly.Insert(views[i]);
    std::vector<std::string_view> even;
    for (std::size_t i = 0; i < count; i += 2) even.push_back(views[i]);
    in_runs.InsertRun(even.data(), even.size());
    ASSERT_EQ(in_runs.Size(), singly.Size());
    for (std::int32_t id = 0; id < singly.Size(); ++id) ASSERT_EQ(in_runs.Key(id), singly.Key(id));
    std::vector<std::int32_t> ids(views.size(), -2);
    in_runs.FindRun(views.data(), views.size(), ids.data());
    for (std::size_t i = 0; i < views.size(); ++i) ASSERT_EQ(ids[i], singly.Find(views[i])) << names[i];
  }
  NameKeyTable empty;
  std::int32_t id = 0;
  std::string_view name = "Ann";
  empty.FindRun(&name, 1, &id);
  EXPECT_EQ(id, -1);
}

// The hash is blind to the case of "a" to "z" and to nothing else, in every
// byte of a word.
TEST(NameKeyTableTest, HashIgnoresTheCaseOfAsciiLettersOnly) {
  EXPECT_EQ(NameKeyTable::Hash("John Smith"), NameKeyTable::Hash("JOHN SMITH"));
  EXPECT_NE(NameKeyTable::Hash("a"), NameKeyTable::Hash(std::string("a\0", 2)));
  for (std::size_t at : {0, 3, 7, 8, 15, 16}) {
    std::set<std::uint32_t> seen;
    for (int c = 0; c < 256; ++c) {
      std::string text(17, 'Q');
      text[at] = static_cast<char>(c);
      std::uint32_t hash = NameKeyTable::Hash(text);
      EXPECT_EQ(hash, NameKeyTable::Hash(common::UpperText(text))) << at << " " << c;
      seen.insert(hash);
    }
    EXPECT_EQ(seen.size(), 256u - 26u) << at;
  }
}

// Random code page 437 names, most of them near others: the case of ASCII
// letters changed, an accented letter traded for its other case (a byte
// ProperText leaves alone), blanks added or moved, the name run past an
// account name's room. Whatever the names, the table finds a name exactly
// when a key entered has the same ProperText, and its key is that ProperText.
TEST(NameKeyTableTest, MatchesAreThoseOfProperTextKeys) {
  std::mt19937 random(437);
  auto below = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const std::string letters = "aAbBeEnNsSzZ";
  const std::string accents = "\x81\x9a\x82\x90\x84\x8e\xa4\xa5";  // üÜ éÉ äÄ ñÑ
  auto random_byte = [&]() -> char {
    switch (below(6)) {
      case 0: return ' ';
      case 1: return accents[below(static_cast<std::uint32_t>(accents.size()))];
      case 2: return static_cast<char>(below(256));  // any byte, NUL and controls too
      default: return letters[below(static_cast<std::uint32_t>(letters.size()))];
    }
  };
  std::vector<std::string> names;
  while (names.size() < 6000) {
    std::string name;
    if (names.empty() || below(3) == 0) {
      const std::uint32_t length = below(3) == 0 ? below(4) : below(40);
      for (std::uint32_t i = 0; i < length; ++i) name += random_byte();
    } else {
      name = names[below(static_cast<std::uint32_t>(names.size()))];
      switch (below(4)) {
        case 0:  // the case of some ASCII letters
          for (char& c : name)
            if (below(3) == 0) c = below(2) ? common::UpperChar(c) : common::LowerChar(c);
          break;
        case 1:  // an accented letter in its other case
          for (char& c : name)
            if (const std::size_t at = accents.find(c); at != std::string::npos && below(2) == 0)
              c = accents[at ^ 1];
          if (name.empty()) name = accents.substr(below(8), 1);
          break;
        case 2:  // a blank more, anywhere
          name.insert(below(static_cast<std::uint32_t>(name.size()) + 1), 1, ' ');
          break;
        default:  // longer, maybe past the room
          name += random_byte();
          break;
      }
    }
    names.push_back(std::move(name));
  }
  // A third of the names entered one by one, a third as one run; the rest
  // only looked up.
  NameKeyTable table;
  std::map<std::string, std::int32_t> keys;  // ProperText of the cut name -> id
  std::vector<std::string_view> run;
  auto enter = [&keys](std::string_view name) {
    return keys.emplace(common::ProperText(name.substr(0, kAccountNameLength)),
                        static_cast<std::int32_t>(keys.size())).first->second;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 3 == 0) {
      ASSERT_EQ(table.Insert(names[i]), enter(names[i])) << i;
    } else if (i % 3 == 1 && i < names.size() / 2) {
      run.push_back(names[i]);
    }
  }
  table.InsertRun(run.data(), run.size());
  for (std::string_view name : run) enter(name);
  ASSERT_EQ(table.Size(), static_cast<std::int32_t>(keys.size()));
  for (const auto& [key, id] : keys) ASSERT_EQ(table.Key(id), key);

  const std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::int32_t> ids(views.size());
  table.FindRun(views.data(), views.size(), ids.data());
  std::size_t found = 0, different_bytes = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::int32_t wanted = -1;
    if (names[i].size() <= kAccountNameLength)
      if (auto at = keys.find(common::ProperText(names[i])); at != keys.end()) wanted = at->second;
    ASSERT_EQ(ids[i], wanted) << i;
    ASSERT_EQ(table.Find(names[i]), wanted) << i;
    found += wanted >= 0;
    different_bytes += wanted >= 0 && table.Key(wanted) != names[i];
  }
  // The names reach both sides of every rule, not only exact copies.
  EXPECT_GT(found, names.size() / 4);
  EXPECT_LT(found, names.size() * 3 / 4);
  EXPECT_GT(different_bytes, names.size() / 10);
}

}  // namespace
}  // namespace door
