#include "Host/Reg/HostRegApi.h"

#include "HostRegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST_F(HostReg, ValuesKeepTheirTypeAndNamesIgnoreCase) {
  HostRegKey* key = Create(HOST_REG_USER, u"Software\\Quellbrook\\Harrowmere");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(HostRegSetString(key, u"Path", u"C:\\Games\\Xq"), HOST_REG_OK);
  EXPECT_EQ(HostRegSetNumber(key, u"Chapter", 0xFFFFFFFFu), HOST_REG_OK);
  EXPECT_EQ(HostRegSetString(key, u"path", u"D:\\Xq"), HOST_REG_OK);  // same value

  EXPECT_EQ(GetString(key, u"PATH"), u"D:\\Xq");
  uint32_t number = 7;
  EXPECT_EQ(HostRegGetNumber(key, u"chapter", &number), HOST_REG_OK);
  EXPECT_EQ(number, 0xFFFFFFFFu);

  // The other type, or no value: an empty text and a zero number.
  uint32_t error = 0;
  EXPECT_EQ(GetString(key, u"Chapter", &error), u"");
  EXPECT_EQ(error, HOST_REG_WRONG_TYPE);
  EXPECT_EQ(HostRegGetNumber(key, u"Path", &number), HOST_REG_WRONG_TYPE);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(GetString(key, u"Missing", &error), u"");
  EXPECT_EQ(error, HOST_REG_NOT_FOUND);

  // Another key handle, opened by a path spelled in other case, sees them.
  HostRegKey* again = nullptr;
  ASSERT_EQ(HostRegOpenKey(HostRegRootKey(HOST_REG_USER), u"SOFTWARE\\\\quellbrook\\HARROWMERE\\",
                           HOST_REG_READ, false, &again),
            HOST_REG_OK);
  EXPECT_EQ(GetString(again, u"Path"), u"D:\\Xq");
  EXPECT_EQ(HostRegDeleteValue(key, u"PATH"), HOST_REG_OK);
  EXPECT_EQ(HostRegDeleteValue(key, u"PATH"), HOST_REG_NOT_FOUND);
  EXPECT_EQ(GetString(again, u"Path", &error), u"");
  EXPECT_EQ(error, HOST_REG_NOT_FOUND);
  HostRegCloseKey(again);
  HostRegCloseKey(key);
}

// Key and value names meet whatever their case, beyond ASCII too: each pair
// names one key and one value.
TEST_F(HostReg, NamesIgnoreCaseInEveryScript) {
  const struct {
    const wchar* written;
    const wchar* read;
  } pairs[] = {
      {u"\u00C9t\u00E9", u"\u00E9T\u00C9"},               // Latin-1
      {u"\u00D8rsted", u"\u00F8RSTED"},                     // a letter the old key fold missed
      {u"\u0141\u00F3d\u017A", u"\u0142\u00D3D\u0179"},  // Latin Extended-A
      {u"\u0386\u03B8\u03AE\u03BD\u03B1", u"\u03AC\u0398\u0389\u039D\u0391"},  // Greek
      {u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u043C\u041E\u0421\u041A\u0412\u0410"},  // Cyrillic
      {u"\u0490\u0430\u043D\u043E\u043A", u"\u0491\u0410\u041D\u041E\u041A"},  // Ukrainian
  };
  for (const auto& pair : pairs) {
    SCOPED_TRACE(testing::Message() << "pair " << (&pair - pairs));
    HostRegKey* key = Create(HOST_REG_USER, (std::u16string(u"Software\\") + pair.written).c_str());
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(HostRegSetNumber(key, pair.written, 1), HOST_REG_OK);
    ASSERT_EQ(HostRegSetNumber(key, pair.read, 2), HOST_REG_OK);  // the same value
    HostRegCloseKey(key);

    key = nullptr;
    ASSERT_EQ(HostRegOpenKey(HostRegRootKey(HOST_REG_USER), (std::u16string(u"SOFTWARE\\") + pair.read).c_str(),
                             HOST_REG_READ, false, &key),
              HOST_REG_OK);
    uint32_t number = 0;
    EXPECT_EQ(HostRegGetNumber(key, pair.written, &number), HOST_REG_OK);
    EXPECT_EQ(number, 2u);
    HostRegCloseKey(key);
  }
  // One folder per key, one line per value.
  int folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_base + "/User/software")) {
    ++folders;
    const std::string values = Slurp("User/software/" + entry.path().filename().string() + "/.values");
    EXPECT_EQ(std::count(values.begin(), values.end(), '\n'), 1) << values;
  }
  EXPECT_EQ(folders, int(CountOf(pairs)));
}

// Folders written by earlier versions, which folded key names less (so that
// "\u00D8" or Cyrillic capitals stayed in the folder name), keep working: they are
// found, read and written, and no second folder is made beside them.
TEST_F(HostReg, FoldersOfEarlierVersionsAreFound) {
  ASSERT_EQ(system(("mkdir -p '" + m_base + "/User/\u041C\u043E\u0441\u043A\u0432\u0430/\u00D8rsted'").c_str()), 0);
  Spill("User/\u041C\u043E\u0441\u043A\u0432\u0430/\u00D8rsted/.values", "sz Name=kept\ndword Count=5\n");
  HostRegKey* key = nullptr;
  ASSERT_EQ(HostRegOpenKey(HostRegRootKey(HOST_REG_USER), u"\u041C\u043E\u0441\u043A\u0432\u0430\\\u00D8rsted",
                           HOST_REG_READ | HOST_REG_WRITE, true, &key),
            HOST_REG_OK);
  EXPECT_EQ(GetString(key, u"NAME"), u"kept");
  EXPECT_EQ(HostRegSetNumber(key, u"count", 6), HOST_REG_OK);
  HostRegCloseKey(key);
  key = Create(HOST_REG_USER, u"\u043C\u043E\u0441\u043A\u0432\u0430\\\u00F8rsted\\Sub");
  ASSERT_NE(key, nullptr);
  HostRegCloseKey(key);
  EXPECT_EQ(Slurp("User/\u041C\u043E\u0441\u043A\u0432\u0430/\u00D8rsted/.values"), "sz Name=kept\ndword Count=6\n");
  struct stat st;
  EXPECT_EQ(stat((m_base + "/User/\u041C\u043E\u0441\u043A\u0432\u0430/\u00D8rsted/sub").c_str(), &st), 0);
  EXPECT_NE(stat((m_base + "/User/\u043C\u043E\u0441\u043A\u0432\u0430").c_str(), &st), 0);
}

TEST_F(HostReg, TextsThatLookLikeTheFileFormatComeBackExactly) {
  HostRegKey* key = Create(HOST_REG_MACHINE, u"K");
  const std::u16string cases[][2] = {
      {u"", u"the default value"},
      {u"a=b", u"x=y\nsz evil=1\r\n%41%"},
      {u"%3D", u"\u00e9\u4e2d\U0001F600 tab\there"},
      {u" lead", u" "},
      {u"empty", u""},
  };
  for (const auto& c : cases) ASSERT_EQ(HostRegSetString(key, c[0].c_str(), c[1].c_str()), HOST_REG_OK);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(GetString(key, cases[i][0].c_str()), cases[i][1]) << "value " << i;
  }
  // One line per value: no text escaped the line it belongs to.
  std::string file = Slurp("Machine/k/.values");
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 5) << file;
  HostRegCloseKey(key);
}

TEST_F(HostReg, KeyNamesBecomeSafeFolderNames) {
  // '/' must not make a folder level, ".." must not climb out, '%' must not alias an escape.
  const wchar* names[] = {u"a/b", u"..", u".hidden", u"%2F", u"Line\nBreak"};
  for (const wchar* name : names) {
    HostRegKey* key = Create(HOST_REG_USER, name);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(HostRegSetString(key, u"v", name), HOST_REG_OK);
    HostRegCloseKey(key);
  }
  for (const wchar* name : names) {
    HostRegKey* key = nullptr;
    ASSERT_EQ(HostRegOpenKey(HostRegRootKey(HOST_REG_USER), name, HOST_REG_READ, false, &key), HOST_REG_OK);
    EXPECT_EQ(GetString(key, u"v"), name);
    HostRegCloseKey(key);
  }
  struct stat st;
  EXPECT_NE(stat((m_base + "/User/a").c_str(), &st), 0);       // no folder level from '/'
  EXPECT_EQ(stat((m_base + "/User/%2E.").c_str(), &st), 0);    // ".." stays inside the root
  EXPECT_EQ(stat((m_base + "/User/%252f").c_str(), &st), 0);

  std::u16string tooLong(HOST_REG_NAME_MAX + 1, u'x');
  HostRegKey* key = nullptr;
  EXPECT_EQ(HostRegOpenKey(HostRegRootKey(HOST_REG_USER), tooLong.c_str(), HOST_REG_READ, true, &key),
            HOST_REG_INVALID);
  EXPECT_EQ(key, nullptr);
}

TEST_F(HostReg, KeysOpenOnlyWhenTheyExistAndDeleteOnlyWithoutSubKeys) {
  HostRegKey* root = HostRegRootKey(HOST_REG_USER);
  HostRegKey* key = nullptr;
  EXPECT_EQ(HostRegOpenKey(root, u"A\\B", HOST_REG_READ, false, &key), HOST_REG_NOT_FOUND);
  HostRegCloseKey(Create(HOST_REG_USER, u"A\\B"));
  EXPECT_EQ(HostRegDeleteKey(root, u"A"), HOST_REG_ACCESS_DENIED);
  EXPECT_EQ(HostRegDeleteKey(root, u"A\\B"), HOST_REG_OK);
  EXPECT_EQ(HostRegDeleteKey(root, u"A\\B"), HOST_REG_NOT_FOUND);
  EXPECT_EQ(HostRegDeleteKey(root, u""), HOST_REG_INVALID);

  // Values through a key that was deleted meanwhile are refused, not written to nowhere.
  HostRegKey* a = Create(HOST_REG_USER, u"A");
  ASSERT_EQ(HostRegSetNumber(a, u"n", 1), HOST_REG_OK);
  EXPECT_EQ(HostRegDeleteKey(root, u"A"), HOST_REG_OK);
  EXPECT_EQ(HostRegSetNumber(a, u"n", 2), HOST_REG_KEY_DELETED);
  HostRegCloseKey(a);

  // A key opened for reading takes no changes; nor can a sub-key be made through it.
  HostRegCloseKey(Create(HOST_REG_USER, u"R"));
  ASSERT_EQ(HostRegOpenKey(root, u"R", HOST_REG_READ, false, &key), HOST_REG_OK);
  EXPECT_EQ(HostRegSetNumber(key, u"n", 1), HOST_REG_ACCESS_DENIED);
  HostRegKey* sub = nullptr;
  EXPECT_EQ(HostRegOpenKey(key, u"S", HOST_REG_READ, true, &sub), HOST_REG_ACCESS_DENIED);
  HostRegCloseKey(key);
}

TEST_F(HostReg, ReadOnlyRootRefusesEveryChangeButReads) {
  HostRegKey* key = Create(HOST_REG_MACHINE, u"Software\\Q");
  ASSERT_EQ(HostRegSetNumber(key, u"n", 3), HOST_REG_OK);
  HostRegSetReadOnly(HOST_REG_MACHINE, true);
  HostRegKey* root = HostRegRootKey(HOST_REG_MACHINE);
  HostRegKey* other = nullptr;
  EXPECT_EQ(HostRegSetNumber(key, u"n", 4), HOST_REG_ACCESS_DENIED);
  EXPECT_EQ(HostRegDeleteValue(key, u"n"), HOST_REG_ACCESS_DENIED);
  EXPECT_EQ(HostRegDeleteKey(root, u"Software\\Q"), HOST_REG_ACCESS_DENIED);
  EXPECT_EQ(HostRegOpenKey(root, u"Software\\Q", HOST_REG_WRITE, false, &other), HOST_REG_ACCESS_DENIED);
  EXPECT_EQ(HostRegOpenKey(root, u"Software\\New", HOST_REG_READ, true, &other), HOST_REG_ACCESS_DENIED);
  // Creating with read access only opens an existing key.
  ASSERT_EQ(HostRegOpenKey(root, u"Software\\Q", HOST_REG_READ, true, &other), HOST_REG_OK);
  uint32_t n = 0;
  EXPECT_EQ(HostRegGetNumber(other, u"n", &n), HOST_REG_OK);
  EXPECT_EQ(n, 3u);
  // The user's root is not affected.
  HostRegKey* user = Create(HOST_REG_USER, u"Software\\Q");
  EXPECT_EQ(HostRegSetNumber(user, u"n", 5), HOST_REG_OK);
  HostRegCloseKey(user);
  HostRegCloseKey(other);
  HostRegCloseKey(key);
}

TEST_F(HostReg, DamagedValuesFilesAreReadAsFarAsTheyMakeSenseAndKeptWhole) {
  HostRegKey* key = Create(HOST_REG_USER, u"K");
  Spill("User/k/.values",
        "sz good=yes\n"
        "garbage without structure\n"
        "dword big=4294967296\n"      // out of range: kept, not read
        "sz bad=%4\n"                 // cut escape
        "binary blob=00ff\n"          // a type this version does not know
        "dword n=42\n");
  EXPECT_EQ(GetString(key, u"good"), u"yes");
  uint32_t n = 0, error = 0;
  EXPECT_EQ(HostRegGetNumber(key, u"n", &n), HOST_REG_OK);
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(HostRegGetNumber(key, u"big", &n), HOST_REG_NOT_FOUND);
  EXPECT_EQ(GetString(key, u"bad", &error), u"");
  EXPECT_EQ(error, HOST_REG_NOT_FOUND);
  // A change rewrites the file without losing the lines it could not read.
  ASSERT_EQ(HostRegSetNumber(key, u"n", 43), HOST_REG_OK);
  std::string file = Slurp("User/k/.values");
  for (const char* line : {"garbage without structure\n", "dword big=4294967296\n", "sz bad=%4\n",
                           "binary blob=00ff\n", "dword n=43\n", "sz good=yes\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
  }
  // A file beyond the limit is refused, not read into memory.
  Spill("User/k/.values", std::string(HOST_REG_FILE_MAX + 1, '\n'));
  EXPECT_EQ(GetString(key, u"good", &error), u"");
  EXPECT_EQ(error, HOST_REG_BAD_DATA);
  EXPECT_EQ(HostRegSetNumber(key, u"n", 1), HOST_REG_BAD_DATA);
  HostRegCloseKey(key);
}

TEST_F(HostReg, StringsAreCutToTheBufferWithoutSplittingAPair) {
  HostRegKey* key = Create(HOST_REG_USER, u"K");
  ASSERT_EQ(HostRegSetString(key, u"v", u"ab\U0001F600c"), HOST_REG_OK);
  EXPECT_EQ(GetString(key, u"v", nullptr, 3), u"ab");
  EXPECT_EQ(GetString(key, u"v", nullptr, 4), u"ab");  // not the first half of the pair
  EXPECT_EQ(GetString(key, u"v", nullptr, 5), u"ab\U0001F600");
  wchar one = u'#';
  EXPECT_EQ(HostRegGetString(key, u"v", &one, 1), HOST_REG_OK);
  EXPECT_EQ(one, 0);
  HostRegCloseKey(key);
}

TEST_F(HostReg, FilesAreNeverWritableByOthers) {
  umask(0);  // even a permissive mask must not open them
  HostRegKey* machine = Create(HOST_REG_MACHINE, u"K");
  HostRegKey* user = Create(HOST_REG_USER, u"K");
  ASSERT_EQ(HostRegSetNumber(machine, u"n", 1), HOST_REG_OK);
  ASSERT_EQ(HostRegSetNumber(user, u"n", 1), HOST_REG_OK);
  umask(022);
  for (const char* rel : {"Machine", "Machine/k", "Machine/k/.values", "Machine/.lock", "User",
                          "User/k", "User/k/.values", "User/.lock"}) {
    struct stat st;
    ASSERT_EQ(stat((m_base + "/" + rel).c_str(), &st), 0) << rel;
    EXPECT_EQ(st.st_mode & S_IWOTH, 0u) << rel;
    if (rel[0] == 'U') {
      EXPECT_EQ(st.st_mode & 077, 0u) << rel;
    }
  }
  HostRegCloseKey(machine);
  HostRegCloseKey(user);
}

}  // namespace
