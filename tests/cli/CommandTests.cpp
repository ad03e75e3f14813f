#include "Program.h"
#include "Waiting.h"

#include <signal.h>

#include <array>

namespace {

TEST_F(Program, WrongUsageExitsWithTwoAndSaysWhyOnStandardError) {
    const QString cases =
        "|nonsense|--nonsense|feeds extra|feeds --new|feeds --json=1|feeds --profile|subscribe|show|show 1: --json|"
        "show 1:00000000 1:00000001|mark new|mark heard 1:00000000|download|download --new 1:00000000|episodes --limit|"
        "episodes --limit x|episodes --offset=-1|episodes --state heard|options Nothing|options CheckUpdates 4|"
        "options ShowNotifications maybe|subscribe x --feed 0|options CacheFileNameTemplate relative|set-address 1|"
        "feed-options|feed-options 1 Nothing|feed-options 1 KeepFiles 3 4|restore|backup --list x|backup x y|"
        "import --from other x|import --from gpodder --settings x";
    for (const QString& words : cases.split('|')) {
        const Result result = Run(words);
        EXPECT_EQ(result.Status, 2) << words.toStdString();
        EXPECT_TRUE(result.Error.startsWith(u"podcasts: ")) << result.Error.toStdString();
        EXPECT_EQ(result.Out, "");
    }
}

TEST_F(Program, HelpAndVersionNeedNoProfile) {
    const QString profile = " --profile " + Profile.File("none"), all = RunWith("--help" + profile).Out;
    EXPECT_TRUE(all.contains("\n  feeds ")) << all.toStdString();
    for (const char* words : {"feeds --help", "--help feeds"})
        EXPECT_TRUE(RunWith(words + profile).Out.startsWith("usage: podcasts feeds")) << words;
    EXPECT_TRUE(RunWith("--version" + profile).Out.startsWith(u"podcasts 1."));
    EXPECT_FALSE(QDir(Profile.File("none")).exists());
}

TEST_F(Program, AFeedIsSubscribedListedRefreshedAndUnsubscribed) {
    const QString address = Publish("Show", 2);
    EXPECT_EQ(Json("feeds").array(), QJsonArray());
    EXPECT_EQ(Run("subscribe " + address).Out, "subscribed to Show: 2 episodes\n");
    ExpectFailure("subscribe " + address, {"already subscribed"});
    ExpectFailure("subscribe " + Server.Url("/none.xml ") + Server.Url("/Show-1.mp3"), {"none", "mp3"});

    Publish("Show", 3);
    const Result refreshed = Run("refresh");
    EXPECT_EQ(refreshed.Status, 0);
    EXPECT_TRUE(refreshed.Out.startsWith(u"Show: 1 new episode\n1 new episode:\n1:")) << refreshed.Out.toStdString();
    for (const char* key : {"CheckUpdatesLastTime=", "CheckUpdatesLastDate=2"})
        EXPECT_TRUE(ReadWhole(Profile.File("Settings.ini")).contains(key)) << key;
    const QJsonObject feed{{"id", 1},  {"title", "Show"}, {"address", address},
                           {"new", 3}, {"postponed", 0},  {"episodes", 3}};
    EXPECT_EQ(Json("feeds").array(), QJsonArray{feed});

    Server.Serve("/Show.xml", Response::Failure("404 Not Found"));
    const QString failed = ExpectFailure("--json refresh 1 http://none/", {"404", "http://none/"});
    const QJsonObject outcome = QJsonDocument::fromJson(failed.toUtf8()).object();
    EXPECT_TRUE(outcome[u"feeds"] == 1 && outcome[u"new"] == 0) << failed.toStdString();
    EXPECT_EQ(outcome[u"failed"][0][u"address"], address);
    EXPECT_TRUE(outcome[u"failed"][0][u"error"].toString().contains(u"404"));

    ExpectFailure("unsubscribe 2", {"2"});
    EXPECT_EQ(Run("unsubscribe " + address).Status, 0);
    EXPECT_EQ(Episodes(), QJsonArray());
}

TEST_F(Program, APageLeadsToItsFeedsAndAMovedFeedIsFollowed) {
    const QString link = "<link rel='alternate' type='application/rss+xml' title='%1' href='%1.xml'>";
    const QString old = Publish("Old", 1), one = Publish("One", 1), two = Publish("Two", 1);
    const QString page = Server.Url("/page.html");
    Server.Serve("/page.html", Response::Of(("<html>" + link.arg("One") + link.arg("Two")).toUtf8(), "text/html"));
    ExpectFailure("subscribe " + page,
                  {"names 2 feeds; take one with subscribe --feed", "1  One  " + one, "2  Two  " + two});
    ExpectFailure("subscribe --feed 3 " + page, {"names 2 feeds"});
    EXPECT_EQ(Run("subscribe --feed 2 " + page + ' ' + old).Out,
              "subscribed to Two: 1 episode\nsubscribed to Old: 1 episode\n");

    const auto moveTo = [&](const QString& address) {
        const QString word = "<itunes:new-feed-url>" + address + "</itunes:new-feed-url><item>";
        Server.Serve("/Old.xml", Response::Of(Document("Old", 1).replace("<item>", word).toUtf8()));
    };
    moveTo(two);
    EXPECT_EQ(Run("refresh " + old).Out,
              "Old: nothing new; moved to " + two + ", which is subscribed too: both stay as they are\n");
    const QJsonObject refused{{"address", old}, {"to", two}, {"stored", false}};
    EXPECT_EQ(Json("refresh " + old)[u"moved"].toArray(), QJsonArray{refused});
    moveTo(one);
    EXPECT_TRUE(Run("refresh " + old).Out.startsWith("One: 1 new episode; moved to " + one));
    EXPECT_EQ(Json("refresh " + one)[u"moved"].toArray(), QJsonArray());
    EXPECT_EQ(Keys("2").size(), 2) << "by the number of the feed as before";
}

TEST_F(Program, ALibraryIsTakenAlongWithItsSettingsAndPositions) {
    Subscribe("Show", 3);
    Run("mark listened " + Keys().first());
    Run("options CheckUpdates 3");
    const QString document = Files.File("all.json");
    WriteWhole(Profile.File("Positions.json"), R"({"begun": [{"address": "podcast://a"}]})");
    ASSERT_EQ(Run("export --everything " + document).Status, 0);
    EXPECT_EQ(Run("export --everything").Out.toUtf8(), ReadWhole(document));
    EXPECT_EQ(Run("import " + document).Out, "everything is here already\n");

    const tests::TempFolder second;
    const auto inSecond = [&](const QString& words) { return RunWith("--profile " + second.Path() + ' ' + words); };
    Server.Serve("/Show.xml", Response::Failure("404 Not Found"));  // nothing is fetched
    const QByteArray whole = ReadWhole(document);
    WriteWhole(document, whole.first(whole.size() - 20));
    const Result refused = inSecond("import " + document);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_TRUE(refused.Error.contains("cannot read " + document + ": not a JSON document: it ends too early"));
    EXPECT_EQ(inSecond("feeds --json").Out, "[]\n") << "nothing is stored";
    WriteWhole(document, whole);
    {
        PlainSqlite player(second.File("Podcasts.db"));
        player.Rows("SELECT * FROM PodcastFeeds");
        const Result imported = inSecond("import " + document);
        EXPECT_EQ(imported.Status, 1);
        EXPECT_EQ(imported.Out, "took the settings\ntook over 1 subscription, 3 episodes\n");
        EXPECT_TRUE(imported.Error.contains("another program has the profile open")) << imported.Error.toStdString();
        EXPECT_FALSE(QFile::exists(second.File("Positions.json")));
    }
    EXPECT_EQ(inSecond("import " + document).Out, "took over 1 entry of Positions.json\n");
    EXPECT_EQ(inSecond("episodes").Out, Run("episodes").Out);
    EXPECT_EQ(inSecond("options CheckUpdates").Out, "3\n");
    inSecond("options CheckUpdates 1");
    EXPECT_TRUE(inSecond("import " + document).Out.contains("the profile keeps its settings"));
    EXPECT_EQ(inSecond("options CheckUpdates").Out, "1\n");
    EXPECT_EQ(inSecond("import --settings " + document).Out, "took the settings\neverything is here already\n");
    EXPECT_EQ(inSecond("options CheckUpdates").Out, "3\n");
}

TEST_F(Program, FilesAreFoundAgainWhoseFolderHasMoved) {
    Subscribe("Show", 3);
    Run("download --new");
    const QString before = Files.File("Show"), now = Files.File("moved/Show");
    QDir(Files.Path()).mkdir("moved");
    ASSERT_TRUE(QDir().rename(before, now));
    QFile::remove(now + u"/Show-2.mp3");
    const QString list = R"({"playlists": [{"name": "a", "entries": [{"file": "%1-1.mp3"}, {"file": "%1-2.mp3"}]}]})";
    const QByteArray playlists = list.arg(before + "/Show").toUtf8();
    WriteWhole(Profile.File("Playlists.json"), playlists);
    const QString said = "2 files %1 in " + now + "\n1 file is not there:\n  " + before + "/Show-2.mp3\n1 name%2";
    EXPECT_TRUE(
        Run("move-files --dry-run " + before + ' ' + now).Out.startsWith(said.arg("would be found", " in the")));
    EXPECT_EQ(ReadWhole(Profile.File("Playlists.json")), playlists);
    EXPECT_EQ(Run("check-files").Out, "3 episodes have lost their files\n") << "nothing was recorded";
    Rows("UPDATE PodcastEpisodes SET URLAudioCached = '" + before + "/' || GUID || '.mp3'");
    EXPECT_EQ(Run("move-files " + before + "/ " + now + "/x/..").Out,
              said.arg("found", " changed in the player's positions and playlists\n"));
    EXPECT_EQ(Rows("SELECT URLAudioCached FROM PodcastEpisodes ORDER BY GUID"),
              QStringList({now + u"/Show-1.mp3", before + u"/Show-2.mp3", now + u"/Show-3.mp3"}));
    const QByteArray names = ReadWhole(Profile.File("Playlists.json"));
    EXPECT_TRUE(names.contains((now + "/Show-1.mp3").toUtf8()) && names.contains((before + "/Show-2.mp3").toUtf8()));
    ExpectFailure("move-files " + now + ' ' + before, {"there is no folder " + before});
}

TEST_F(Program, APasswordInAnAddressIsShownToNobody) {
    const QString address = "http://ann:secret@127.0.0.1:9/feed.xml";
    ExpectFailure("subscribe " + address, {"http://ann:***@127.0.0.1:9/feed.xml"});
    Rows("INSERT INTO PodcastFeeds (Name, URLFeed) VALUES ('Show', '" + address + "')");
    for (const char* words : {"feeds", "refresh", "refresh 1", "unsubscribe http://ann:secret@h/", "unsubscribe 1"}) {
        const Result result = Run(words);
        EXPECT_FALSE(QString(result.Out + result.Error).contains("secret")) << words;
    }
}

TEST_F(Program, AKeyIsAsLongAsNeededToBeUniqueInItsFeedAndAnAmbiguousAddressIsRefused) {
    Run("feeds");
    Rows("INSERT INTO PodcastFeeds (Name, URLFeed) VALUES ('Show', 'http://h/'), ('Other', 'http://o/')");
    // The digests of the first two have nine digits in common; two rows of one GUID have one key.
    Rows(
        "INSERT INTO PodcastEpisodes (URI, FeedID, GUID, PublishDate, State) VALUES "
        "('podcast://1', 1, 'g630047', 1, 1), ('podcast://2', 1, 'g682862', 2, 1), ('podcast://3', 1, 'g1', 3, 1), "
        "('podcast://4', 1, 'g1', 4, 1), ('podcast://4', 2, 'g630047', 5, 1)");
    EXPECT_EQ(Keys(), QStringList({"2:0e1d77a7", "1:0120a4f9", "1:0120a4f9", "1:0e1d77a724", "1:0e1d77a72e"}));
    ExpectFailure("mark listened podcast://4", {"several"});
    ExpectFailure("mark listened 1:0e1d77a7 1:0e1d77a72", {"1:0e1d77a7 names several", "1:0e1d77a72 names several"});
    EXPECT_EQ(Run("mark listened 1:0e1d77a72E 2:0e1d77a7 1:0120a4f9").Status, 0);
    EXPECT_EQ(Keys("--state new"), QStringList("1:0e1d77a724"));
}

TEST_F(Program, EpisodesAreListedFilteredShownAndMarked) {
    Subscribe("Show", 3);
    Subscribe("Other", 1);
    const QStringList keys = Keys("1");
    ASSERT_EQ(keys.size(), 3);
    const QJsonObject newest{{"key", keys[0]},          {"feed_id", 1},    {"guid", "Show-3"},
                             {"title", "Show, part-3"}, {"artist", "Ann"}, {"published", "2024-01-04T10:00:00Z"},
                             {"duration", 90},          {"state", "new"},  {"audio", Server.Url("/Show-3.mp3")},
                             {"cached", QJsonValue()},  {"format", "MP3"}};
    EXPECT_EQ(Episodes("1")[0], newest);
    EXPECT_EQ(Keys("1 --limit 1 --offset=1"), QStringList(keys[1]));
    EXPECT_EQ(Keys("--search PART-2"), QStringList(keys[1]));
    EXPECT_EQ(Keys().size(), 4);

    const QString uri = "podcast" + Server.Url("/Show-2.mp3").sliced(4);
    EXPECT_EQ(Run("mark postponed " + keys[0]).Status, 0);
    EXPECT_EQ(Run("mark listened -", (uri + u" \n\n" + keys[2] + u"\n").toUtf8()).Status, 0);
    EXPECT_EQ(Keys("--state postponed"), QStringList(keys[0]));
    EXPECT_EQ(Keys("--state listened"), keys.mid(1));
    ExpectFailure("mark new 1:00000000 " + keys[0] + " podcast://none", {"1:00000000", "podcast://none"});
    EXPECT_EQ(Keys("--state postponed"), QStringList());

    const QString shown = Run("show " + uri).Out;
    for (const QString& text : {u"Show, part-2"_s, keys[1], uri, u"Ann"_s, u"01:30"_s, u"Notes"_s, u"  http://h/"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    ExpectFailure("show 1:00000000", {"1:00000000"});
}

TEST_F(Program, AnEpisodeCanStillBeNamedAsBeforeItsAddressAndGuidChanged) {
    Subscribe("Show", 3);
    const QString key = Keys().last(), uri = "podcast" + Server.Url("/Show-1.mp3").sliced(4);
    Publish("Show", 3, 100, "?token=1");
    const QString document = Document("Show", 3, "?token=1").replace("<guid>", "<guid>new-");
    Server.Serve("/Show.xml", Response::Of(document.toUtf8()));
    EXPECT_EQ(Json("refresh")[u"new"], 0);
    EXPECT_EQ(Episodes().size(), 3);
    EXPECT_EQ(Run("mark postponed " + key).Status, 0);
    EXPECT_EQ(Run("download " + uri).Status, 0);
    const QJsonObject episode = Episodes("--state postponed")[0].toObject();
    EXPECT_EQ(episode[u"guid"], "new-Show-1");
    EXPECT_TRUE(episode[u"cached"].toString().endsWith(u"Show-1.mp3"));
    EXPECT_TRUE(Run("show " + uri).Out.contains(uri + u"?token=1"));
}

TEST_F(Program, FilesAreDownloadedForgottenAndDeleted) {
    Subscribe("Show", 4);
    Server.Serve("/Show-1.mp3", Response::Failure("404 Not Found"));
    const QStringList keys = Keys();  // the keys of parts 4, 3, 2, 1
    ASSERT_EQ(keys.size(), 4);
    const auto fileOf = [&](int part) { return Files.File(u"Show/Show-%1.mp3"_s.arg(part)); };
    const QJsonObject one{{"downloaded", QJsonArray{QJsonObject{{"key", keys[0]}, {"file", fileOf(4)}}}},
                          {"failed", QJsonArray()}};
    EXPECT_EQ(Json("download " + keys[0]).object(), one);
    const QJsonObject outcome =
        QJsonDocument::fromJson(ExpectFailure("download --new --json", {"404"}).toUtf8()).object();
    EXPECT_EQ(outcome[u"downloaded"].toArray().size(), 2);
    EXPECT_EQ(outcome[u"failed"][0][u"key"], keys[3]);
    EXPECT_EQ(Episodes()[1][u"cached"], fileOf(3));
    ExpectSound(100);

    EXPECT_TRUE(QFile::remove(fileOf(4)));
    EXPECT_EQ(Run("check-files").Out, "1 episode has lost its file\n");
    EXPECT_TRUE(Episodes()[0][u"cached"].isNull());
    EXPECT_EQ(Run("delete-files " + keys[1]).Status, 0);
    EXPECT_FALSE(QFile::exists(fileOf(3)));
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + u"/Trash/files/";
    EXPECT_TRUE(QFile::exists(trash + u"Show-3.mp3"));
    EXPECT_EQ(Run("delete-files --permanently " + keys[2]).Status, 0);
    EXPECT_FALSE(QFile::exists(fileOf(2)) || QFile::exists(trash + u"Show-2.mp3"));

    // New episodes are downloaded before the refresh command ends.
    Run("options DownloadNewEpisodesAutomatically 1");
    Publish("Show", 6, 300000);
    EXPECT_EQ(Run("refresh").Status, 0);
    for (const int part : {5, 6}) EXPECT_EQ(QFileInfo(fileOf(part)).size(), 300000);
    EXPECT_EQ(Run("unsubscribe 1 --delete-files").Status, 0);
    EXPECT_EQ(QDir(Files.File("Show")).entryList(QDir::Files), QStringList());
}

TEST_F(Program, OptionsAreKeptInTheProfileAndGlobalOptionsMayAppearAnywhere) {
    EXPECT_EQ(Run("options CheckUpdates 3").Status, 0);
    EXPECT_EQ(Run("options shownotifications off").Status, 0);
    const QString options = "CacheFileNameTemplate=" + Files.File("%FeedTitle%\\%EpisodeFileName%\n") +
                            u"CheckUpdates=3\nCheckUpdatesOnStartup=0\nDownloadNewEpisodesAutomatically=0\n"
                            "MarkEpisodesListenedOnStartPlayback=1\nShowNotifications=0\n";
    EXPECT_TRUE(RunWith("options --profile=" + Profile.Path()).Out.startsWith(options));
    EXPECT_EQ(RunWith("options CheckUpdates --profile " + Profile.Path()).Out, "3\n");
    EXPECT_EQ(Run("--json feeds").Out, "[]\n");
}

TEST_F(Program, FindsPodcastsAndNamesTheDirectoriesThatFail) {
    const QString known = Subscribe("Known", 1);
    for (const QString& name : {u"Store"_s, u"Gpodder"_s})
        ASSERT_EQ(Run("options " + name + "Address " + Server.Url('/' + name)).Status, 0);
    Run("options Country AT");
    Run("options PodcastIndexSecret hush");
    const QString options = Run("options").Out;
    EXPECT_TRUE(options.contains("\nAskGpodder=1\n") && options.contains("\nPodcastIndexSecret=***\n"));
    const QByteArray shows =
        "{\"results\":[{\"feedUrl\":\"http://h.org/f\",\"collectionName\":\"One \\u001b[31m\","
        "\"artistName\":\"Ann\",\"trackCount\":12,\"releaseDate\":\"2026-11-20T12:00:00Z\"},"
        "{\"feedUrl\":\"http://h.org/g\",\"collectionName\":\"Two\"},{\"feedUrl\":\"" +
        known.toUtf8() + "/\",\"collectionName\":\"Three\"}]}";
    const QString store = "/Store/search?media=podcast&term=one%20two&limit=3&country=AT";
    const QString gpodder = "/Gpodder/search.json?q=one%20two&scale_logo=256";
    Server.Serve(store, Response::Of(shows));
    Server.Serve(gpodder, Response::Of("[]"));
    const Result table = Run("find one two --limit 3");
    EXPECT_EQ(table.Status, 0) << table.Error.toStdString();
    const QStringList lines = table.Out.split('\n');
    EXPECT_EQ(lines.value(0), "  title     author  episodes  newest      address");
    EXPECT_EQ(lines.value(1), "  One [31m  Ann           12  2026-11-20  http://h.org/f");
    EXPECT_EQ(lines.value(3), u"* Three"_s.leftJustified(lines.value(0).indexOf("address")) + known + u'/');

    Server.Serve(gpodder, Response::Failure("429 Slow"));
    for (int i = 0; i < 2; ++i) {  // the second program does not ask it again
        const Result json = Run("find one two --limit 3 --json");
        EXPECT_EQ(json.Status, 1);
        EXPECT_TRUE(json.Error.contains("gpodder.net: ") && json.Error.contains(" not asked again before "));
        const auto document = QJsonDocument::fromJson(json.Out.toUtf8());
        EXPECT_EQ(document[u"podcasts"_s][0][u"newest"].toString(), "2026-11-20T12:00:00Z");
        EXPECT_TRUE(document[u"podcasts"_s][2][u"subscribed"].toBool());
        EXPECT_EQ(document[u"failed"_s][0][u"directory"].toString(), "gpodder");
    }
    EXPECT_EQ(Server.Count(gpodder), 2);
    EXPECT_EQ(Run("find one --limit 0").Status, 2);
    Run("options AskGpodder 0");
    ExpectFailure("find", {"no directory that is asked tells what is popular"});
}

TEST_F(Program, AFeedsOwnOptionsAreShownAndSet) {
    Subscribe("Show", 1);
    const std::tuple<const char*, int, const char*, const char*> cases[] = {
        // the words, the exit status, the standard output, a part of the standard error
        {"1", 0,
         "DownloadNewEpisodesAutomatically=general (0)\nKeepFiles=0\nDeleteListenedAfterDays=0\n"
         "ShowNotifications=general (1)\n",
         ""},
        {"1 keepfiles 999", 0, "", ""},
        {"1 KeepFiles", 0, "999\n", ""},
        {"1 KeepFiles many", 2, "", "KeepFiles is a number from 0 (off) to 999, not \"many\""},
        {"1 KeepFiles 1000", 2, "", "not \"1000\""},
        {"1 KeepFiles -- -1", 2, "", "not \"-1\""},
        {"1 ShowNotifications on", 2, "", "ShowNotifications is general, always or never, not \"on\""},
        {"1 Keep 2", 2, "", "the feed options are DownloadNewEpisodesAutomatically, KeepFiles, "},
        {"7 KeepFiles", 1, "", "7"},
        {"1 DownloadNewEpisodesAutomatically Always", 0, "", ""},
        {"1 DownloadNewEpisodesAutomatically --json", 0,
         "[\n{\"general\":false,\"name\":\"DownloadNewEpisodesAutomatically\",\"value\":\"always\"}\n]\n", ""},
        {"1 KeepFiles --json", 0, "[\n{\"general\":null,\"name\":\"KeepFiles\",\"value\":999}\n]\n", ""},
    };
    for (const auto& [words, status, out, error] : cases) {
        const Result result = Run("feed-options " + QString(words));
        EXPECT_EQ(result.Status, status) << words;
        EXPECT_EQ(result.Out, QString(out)) << words;
        EXPECT_TRUE(result.Error.contains(error)) << words << ": " << result.Error.toStdString();
    }
}

TEST_F(Program, SubscriptionsMoveToOtherAddressesAndProfiles) {
    const QString one = Subscribe("One", 1), two = Subscribe("Two", 1), moved = Publish("Moved", 1);
    const QString list = Files.File("list.opml");
    const std::tuple<QString, QString, int> moves[] = {
        {one, two, 1}, {one, "nowhere", 1}, {"9", one, 1}, {two, two, 0}, {"1", moved, 0}};
    for (const auto& [from, to, status] : moves)
        EXPECT_EQ(Run("set-address " + from + ' ' + to).Status, status) << to.toStdString();
    EXPECT_EQ(Run("export " + list).Status, 0);
    EXPECT_EQ(Run("export").Out.toUtf8(), ReadWhole(list));

    const tests::TempFolder second;
    const auto inSecond = [&](const QString& words) { return RunWith("--profile " + second.Path() + ' ' + words); };
    Server.Serve("/Two.xml", Response::Failure("404 Not Found"));
    const Result imported = inSecond("import " + list);
    EXPECT_EQ(imported.Status, 1);
    EXPECT_TRUE(imported.Error.contains(two)) << imported.Error.toStdString();
    EXPECT_TRUE(inSecond("feeds").Out.contains(moved));
    Publish("Two", 1);
    EXPECT_EQ(inSecond("import " + list).Status, 0);
    WriteWhole(list, "<rss version='2.0'><channel/></rss>");
    EXPECT_EQ(inSecond("import " + list).Status, 1);
    EXPECT_EQ(inSecond("import " + Files.File("none")).Status, 1);
}

TEST_F(Program, AStoppedDownloadLeavesNoRecordAndUnlessKilledNoFile) {
    Subscribe("Long", 2);
    Server.Serve("/l.mp3", Response::Of(QByteArray(9999, 'x'), "audio/mpeg").With(tests::Fault::Wait, 100));
    const QString file = Files.File("Long/l.mp3");
    for (const int signalNumber : {SIGINT, SIGTERM, SIGKILL}) {
        // The file was downloaded before and is gone; it is fetched again under the name that its row records.
        const QString sql = "UPDATE PodcastEpisodes SET URLAudio = '%1', URLAudioCached = '%2' WHERE GUID = 'Long-2'";
        Rows(sql.arg(Server.Url("/l.mp3"), file));
        QProcess download;
        Start(download, "download " + Keys().join(' '));
        ASSERT_TRUE(tests::WaitUntil([&] { return QFileInfo(file).size() > 0; }));
        kill(static_cast<pid_t>(download.processId()), signalNumber);
        const Result result = Finish(download);
        EXPECT_EQ(result.Status, signalNumber == SIGKILL ? -1 : 1);
        for (const QStringView said : {u"interrupted", u"podcasts: 1 more not done"})
            EXPECT_EQ(result.Error.contains(said), signalNumber != SIGKILL) << result.Error.toStdString();
        EXPECT_EQ(QFile::exists(file), signalNumber == SIGKILL);
        EXPECT_TRUE(Episodes()[0][u"cached"].isNull());
    }
}

TEST_F(Program, WhatAnotherProgramCommitsWhileARefreshWaitsToStoreStands) {
    Subscribe("A", 3);
    const std::tuple<QByteArray, QString, QStringList> cases[] = {
        // what it commits, what the refresh says, the episodes afterwards
        {"UPDATE PodcastEpisodes SET State = 2, Description = '' WHERE GUID = 'A-1';"
         "UPDATE PodcastEpisodes SET URLAudioCached = '/f', Description = '' WHERE GUID = 'A-2'",
         "A: 1 new episode",
         {"A-1|2||1", "A-2|1|/f|1", "A-3|1||1", "A-4|1||1"}},
        {"DELETE FROM PodcastFeeds; DELETE FROM PodcastEpisodes", "/A.xml: unsubscribed meanwhile", {}},
    };
    PlainSqlite other(Profile.File("Podcasts.db"));
    for (int count = 4; const auto& [sql, said, episodes] : cases) {
        Publish("A", count++);
        Server.Forget();
        other.Run("BEGIN IMMEDIATE");
        QProcess refresh;
        Start(refresh, "refresh");
        ASSERT_TRUE(tests::WaitUntil([&] { return Server.Count("/A.xml") == 1; }));
        EXPECT_FALSE(refresh.waitForFinished(500));  // it has read the feed by now, and waits to write
        other.Run(sql + "; COMMIT");
        const Result refreshed = Finish(refresh);
        EXPECT_EQ(refreshed.Status, 0);
        EXPECT_TRUE(refreshed.Out.contains(said)) << refreshed.Out.toStdString();
        EXPECT_EQ(
            Rows("SELECT GUID, State, URLAudioCached, length(Description) > 0 FROM PodcastEpisodes ORDER BY GUID"),
            episodes);
    }
    EXPECT_EQ(Rows("SELECT FeedID FROM PodcastFeeds"), QStringList());
}

TEST_F(Program, SeveralThatSubscribeToOneFeedAtOnceStoreItOnce) {
    Server.Serve("/A.xml", Response::Of(Document("A", 3).toUtf8()).With(tests::Fault::Wait));
    std::array<QProcess, 6> programs;
    for (QProcess& program : programs) Start(program, "subscribe " + Server.Url("/A.xml"));
    EXPECT_TRUE(tests::WaitUntil([&] { return Server.Count("/A.xml") == 6; }));
    Server.Release("/A.xml");
    int subscribed = 0;
    for (QProcess& program : programs) subscribed += Finish(program).Status == 0;
    EXPECT_EQ(subscribed, 1);
    EXPECT_EQ(Json("feeds").array().size(), 1);
    EXPECT_EQ(Episodes().size(), 3);
}

}  // namespace
