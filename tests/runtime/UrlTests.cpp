#include "VEXA.Runtime.Url.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vexa {
namespace {

TEST(Url, AnAddressWithoutASchemeIsRecognisedByItsHost) {
    for (const char* text : {"example.org", "example.org/feed", "EXAMPLE.ORG:8080?f=1", "a.b.co/x:y@z", "127.0.0.1/f",
                             "127.0.0.1:8080/f", "[::1]:8080/f", "xn--e1afmkfd.xn--p1ai/f", "пример.рф/лента"})
        EXPECT_TRUE(IsUrlWithoutScheme(QString::fromUtf8(text))) << text;
    const QString others =
        "|word|localhost/feed|localhost:80/f|two words.org|example.org/a b|a.b|1.2.3|1.2.3.4.5|256.1.1.1|"
        "example.org:x/f|http://example.org|ada@example.org|mailto:ada@example.org|feed.xml|Feed.XML|list.opml|/a.org|"
        "./a.org/f|../a.org|a..org|.org|example.c0m|example.xn--|example.|example.org\\f|example.org\t|a.org\nb.org";
    for (const QString& text : others.split('|')) EXPECT_FALSE(IsUrlWithoutScheme(text)) << text.toStdString();
}

TEST(Url, UserNameAndPasswordAreSentToTheirOwnHostOnly) {
    const char* const with = "http://us%20er:p%40ss@h.example/";
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"http://us%20er:p%40ss@h.example/f", "http://h.example/a.mp3", "http://us%20er:p%40ss@h.example/a.mp3"},
        {with, "http://H.EXAMPLE:80/", "http://us%20er:p%40ss@h.example:80/"},
        {with, "http://h.example/a b", "http://us%20er:p%40ss@h.example/a%20b"},
        {with, "https://h.example/", "https://us%20er:p%40ss@h.example/"},
        {"http://u:p@h.example:8080/", "https://h.example/", nullptr},
        {with, "https://h.example:8443/", nullptr},
        {"https://u:p@h.example/", "http://h.example/", nullptr},
        {with, "http://h.example:81/", nullptr},
        {with, "http://www.h.example/", nullptr},
        {with, "http://h.example.evil.example/", nullptr},
        {with, "http://h.example@evil.example/", nullptr},
        {with, "http://evil.example/\\@h.example/", nullptr},
        {with, "http://evil.example\\@h.example/", nullptr},
        {with, "http://other:own@h.example/", nullptr},
        {with, "ftp://h.example/", nullptr},
        {with, "", nullptr},
        {"http://h.example/f", "http://h.example/a.mp3", nullptr},
        {"/a/file.xml", "http://h.example/a.mp3", nullptr},
    };
    for (const auto& [source, address, result] : cases)
        EXPECT_EQ(WithCredentialsOf(source, address), result ? result : address) << source << ' ' << address;
}

TEST(Url, APasswordIsNotShown) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://u:secret@h/f?a=b:c@d", "https://u:***@h/f?a=b:c@d"},
        {"feed://u:se@cr:et@h", "feed://u:***@h"},
        {"https://u@h/x:y@z", "https://u@h/x:y@z"},
        {"https://h/x:y@z", "https://h/x:y@z"},
        {"/home/u:p@h.xml", "/home/u:p@h.xml"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(MaskedUrl(address), shown);
}

TEST(Url, SpellingsOfOneAddressCompareEqual) {
    EXPECT_TRUE(IsSameUrl("http://H.example", "http://u:p@h.example:80/#part"));
    EXPECT_TRUE(IsSameUrl("http://h/a b", "http://h/a%20b"));
    EXPECT_TRUE(IsSameUrl("/a/file.xml", "/a/file.xml"));
    for (const char* other : {"https://h/f", "http://h/F", "http://h/f/", "http://h/f?x", "http://h:81/f", "", "/f"})
        EXPECT_FALSE(IsSameUrl("http://h/f", other)) << other;
}

}  // namespace
}  // namespace vexa
