#pragma once

#include <QString>

#include <exception>

namespace Vantoro::App {

// The application title: the title of every message window.
inline constexpr const char *AppTitle = "Vantoro";

// A modal message centred on the screen: no icon, the text word-wrapped to at most half
// the screen's width (a wrapped line goes on at its own indent), one "OK" that Enter and
// Esc both press. Waits until it is dismissed; timer ticks go on meanwhile. CR LF in the
// text break lines. Like the error box, it is wide enough for its whole title and sets
// Japanese in the window's Gothic faces.
void ShowInfoMessage(const QString &text);

// The one place that shows an error: a modal error box titled with the application title.
// A "." is added unless the text is empty or its last byte sorts at or below ".".
void ReportError(const std::exception &error);
void ReportError(const QString &message);

// The text ReportError shows for a message.
QString ErrorBoxText(const QString &message);

// Runs a handler and reports what it throws, so that no exception crosses Qt's own code
// between the handler and the application object.
template <class F> void RunGuarded(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ReportError(error);
    }
}

} // namespace Vantoro::App
