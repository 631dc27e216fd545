#pragma once
// Which site the window works with: "--site URL" on the command line, else
// the one remembered from an earlier "--site", else the build's default. A
// site given on the command line is remembered for the next start.

#include <optional>
#include <string>

#include <QSettings>
#include <QStringList>

#include "web/origin.h"

namespace pagiro {

struct SiteChoice {
    std::optional<Origin> site;  // none: end now, printing `message`
    std::string message;         // an error, or the help text
    bool helpAsked = false;      // `message` is the help text, not an error
};

// arguments: the whole command line, the program's name first.
SiteChoice chooseSite(const QStringList& arguments, QSettings& remembered, const std::string& buildDefault);
// The site for the next start, as "--site" would leave it.
void rememberSite(QSettings& remembered, const Origin& site);

// The question before the window switches to another site: "切换到 https://paper.example？".
std::string switchSiteQuestion(const Origin& site);

}  // namespace pagiro
