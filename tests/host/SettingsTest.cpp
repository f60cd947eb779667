/*
 * Checks how settings are read from JSON and how the shop account is found. Most tests write a
 * small file into a temporary folder, load it, and look at either the values or the text of the
 * error. The account tests also work through two environment variables and the permission bits of
 * a file, so the fixture clears the variables around each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "host/Settings.h"
#include "support/TempFolder.h"

namespace Pelmora::Host {
namespace {

struct SettingsTest : ::testing::Test {
  // Variables set in the shell that starts the tests would otherwise win over the account file and
  // upset the account test.
  SettingsTest() {
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
  }
  // The account test sets both variables for the whole process, so they are removed before another
  // test runs.
  ~SettingsTest() override {
    unsetenv("PELMORA_SHOP_USER");
    unsetenv("PELMORA_SHOP_PASSWORD");
  }
  // Returns the full path, ready to hand to Load. The default mode 0600 suits an account file; a
  // test that wants a refusal passes a wider one.
  std::filesystem::path Write(const std::string& name, const std::string& text, mode_t mode = 0600) {
    const auto path = temp.Path() / name;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the file is loaded.
    std::ofstream(path) << text;
    // The mode of a newly created file depends on the umask, so it is set outright here.
    chmod(path.c_str(), mode);
    return path;
  }
  Testing::TempFolder temp;
};

TEST_F(SettingsTest, ShippedSettingsLoadAndDeriveTheShopsAddresses) {
  auto settings = Settings::Load(Settings::DefaultFile());
  ASSERT_TRUE(settings) << settings.error();
  EXPECT_EQ(settings->shop, "");
  EXPECT_EQ(settings->demoShopPort, Settings::kDefaultDemoShopPort);
  // The shop's trailing slash is dropped, so the address has no double one, and {0} stays in place
  // for the product.
  EXPECT_EQ(Settings::WithShop(settings->productUrlTemplate, "https://shop.example/", true),
            "https://shop.example/wp-json/wc/v3/products/{0}");
  // Braces in the shop's address are doubled, which keeps them apart from the {0} that is still to
  // be filled in.
  EXPECT_EQ(Settings::WithShop("{shop}/x/{0}", "https://a{b}.example", true), "https://a{{b}}.example/x/{0}");
  EXPECT_EQ(Settings::WithShop(settings->helpPage, "https://shop.example", false), "https://shop.example/help/");
}

TEST_F(SettingsTest, MistakesInTheFileAreRefusedWithAReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {R"({"shopp": "https://x"})", "Unknown or mistyped setting 'shopp'"},
      {R"({"language": "FR"})", "Setting 'language' must be"},
      {R"({"shop": 5})", "Setting 'shop' must be a text."},
      {R"({"demoShopPort": 65536})", "Setting 'demoShopPort' must be a number from 0 to 65535."},
      {R"({"demoShopPort": "8080"})", "Setting 'demoShopPort' must be"},
      {R"({"loader": "woocommerce"})", "Setting 'loader' must be \"shop\", \"woocommerce-store\""},
      {"[1, 2]", "is not a JSON object"},
  };
  // Each case overwrites the same s.json. The reason is searched for inside the error, so a case
  // may quote just the telling part of it.
  for (const auto& c : cases) {
    auto settings = Settings::Load(Write("s.json", c.text));
    ASSERT_FALSE(settings) << c.text;
    EXPECT_NE(settings.error().find(c.reason), std::string::npos) << settings.error();
  }
  // The key with a leading underscore is taken as a note and does not count as an unknown setting,
  // unlike 'shopp' above.
  auto ok = Settings::Load(
      Write("ok.json",
            R"({"_note": "x", "language": "NL", "failedTouchesBeforeWarning": 4, "loader": "woocommerce-store"})"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->language, Language::NL);
  EXPECT_EQ(ok->loader, ContentLoader::WooCommerceStore);
  EXPECT_EQ(ok->failedTouchesBeforeWarning, 4);
}

TEST_F(SettingsTest, CamerasAreReadWithTheirMountingAndFilesFromTheSettingsFolder) {
  // The file has to exist, as a camera naming an absent one is refused, but its content is not
  // looked at while loading.
  Write("card.png", "not read here");
  auto settings = Settings::Load(Write("cams.json", R"({"cameras": [
      {"name": "Card", "files": ["card.png"], "rotation": 90, "verticallyMirrored": true, "_why": "held sideways"},
      {"name": "Webcam", "device": "/dev/video0", "frontFacing": true}]})"));
  ASSERT_TRUE(settings) << settings.error();
  ASSERT_EQ(settings->cameras.size(), 2u);
  const auto& card = settings->cameras[0];
  EXPECT_EQ(card.name, "Card");
  // The name was given without a folder and comes back joined to that of the settings file.
  EXPECT_EQ(card.files, (std::vector<std::string>{(temp.Path() / "card.png").string()}));
  EXPECT_FALSE(card.device);
  EXPECT_FALSE(card.frontFacing);
  EXPECT_EQ(card.rotation, 90);
  EXPECT_TRUE(card.verticallyMirrored);
  // Not given in the file: a camera is paced unless told otherwise.
  EXPECT_TRUE(card.paced);
  const auto& webcam = settings->cameras[1];
  EXPECT_EQ(webcam.device, "/dev/video0");
  EXPECT_TRUE(webcam.frontFacing);
  EXPECT_EQ(webcam.rotation, 0);
}

TEST_F(SettingsTest, ACameraWithAMistakeIsRefusedSayingWhichAndWhy) {
  Write("card.png", "x");
  struct Case {
    const char* cameras;
    const char* reason;
  } cases[] = {
      {R"({"name": "A"})", "camera 1 ('A'): needs either \"files\" or a \"device\""},
      {R"({"name": "A", "files": ["card.png"], "device": "/dev/video0"})", "not both"},
      {R"({"files": ["card.png"]})", "camera 1: needs a \"name\""},
      {R"({"name": "A", "files": ["card.png"], "rotation": 45})", "'rotation' must be 0, 90, 180 or 270"},
      {R"({"name": "A", "files": ["card.png"], "rotation": "90"})", "'rotation' must be"},
      {R"({"name": "A", "files": ["card.png"], "frontFacing": "yes"})", "'frontFacing' must be true or false"},
      {R"({"name": "A", "files": ["card.png"], "mirrored": true})", "unknown key 'mirrored'"},
      {R"({"name": "A", "files": ["missing.png"]})", "missing.png is not there"},
      {R"({"name": "A", "files": []})", "'files' must be a list of file names, not empty"},
      {R"({"name": "A", "files": ["card.png"]}, {"name": "A", "device": "/dev/video1"})", "two cameras are named 'A'"},
      {R"("card.png")", "must be an object"},
  };
  for (const auto& c : cases) {
    // The case is placed between the list's brackets, so one case can hold two cameras, as the one
    // with the repeated name does.
    const std::string text = std::string(R"({"cameras": [)") + c.cameras + "]}";
    auto settings = Settings::Load(Write("s.json", text));
    ASSERT_FALSE(settings) << text;
    EXPECT_NE(settings.error().find(c.reason), std::string::npos) << settings.error();
  }
  // A single camera written without the list around it is refused too.
  auto notAList = Settings::Load(Write("s.json", R"({"cameras": {"name": "A"}})"));
  ASSERT_FALSE(notAList);
  EXPECT_NE(notAList.error().find("'cameras' must be a list"), std::string::npos) << notAList.error();
}

TEST_F(SettingsTest, AccountComesFromTheEnvironmentOrAPrivateFile) {
  Settings settings;
  // The result has two layers: the outer one tells whether the lookup went well, the inner one
  // whether there is an account. Having none is no error.
  auto none = LoadShopAccount(settings);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // 0644 lets the group and others read the file, which is enough for a refusal although its
  // content is well formed.
  settings.shopAccountFile = Write("account.json", R"({"user": "ck_file", "password": "cs_file-secret"})", 0644);
  auto refused = LoadShopAccount(settings);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("readable by its owner only"), std::string::npos);
  // The error may be logged or shown, so it must not carry the password.
  EXPECT_EQ(refused.error().find("cs_file-secret"), std::string::npos);

  chmod(settings.shopAccountFile.c_str(), 0600);
  auto account = LoadShopAccount(settings);
  // error() may be asked for only when the outer layer failed; with a value but no account inside,
  // the message stays empty.
  ASSERT_TRUE(account && *account) << (account ? "" : account.error());
  EXPECT_EQ((*account)->user, "ck_file");
  EXPECT_EQ((*account)->password, "cs_file-secret");

  // The file is still set and readable, so this shows that the environment goes before it.
  setenv("PELMORA_SHOP_USER", "ck_env", 1);
  setenv("PELMORA_SHOP_PASSWORD", "cs_env", 1);
  account = LoadShopAccount(settings);
  ASSERT_TRUE(account && *account);
  EXPECT_EQ((*account)->user, "ck_env");
  EXPECT_EQ((*account)->password, "cs_env");
}

}  // namespace
}  // namespace Pelmora::Host
