#pragma once
// Which site the window works with: "--site URL" on the command line, else
// the one remembered from an earlier "--site", else the build's default. A
// site given on the command line is remembered for the next start.

#include <optional>
#include <string>
#include <string_view>

#include <QSettings>
#include <QStringList>

#include "web/origin.h"

namespace pagiro {

struct SiteChoice {
    std::optional<Origin> site;  // none: end now, printing `message`
    std::string message;         // why the command line is wrong
};

// "--help" or "--version": the text to print before the program ends, read
// from the raw command line before the window's application exists (which
// needs a display); Qt's own options there are passed over. Nothing when
// neither was asked. version: "1.0.0". The help's own lines in Chinese or
// English; Qt's in the language of the translation installed.
std::optional<std::string> helpOrVersion(const QStringList& arguments, std::string_view version, bool chinese);

// arguments: the whole command line, the program's name first, Qt's own
// options taken out.
SiteChoice chooseSite(const QStringList& arguments, QSettings& remembered, const std::string& buildDefault);
// The site for the next start, as "--site" would leave it.
void rememberSite(QSettings& remembered, const Origin& site);

// The question before the window switches to another site: "切换到 https://paper.example？".
std::string switchSiteQuestion(const Origin& site);

}  // namespace pagiro
