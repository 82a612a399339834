/*
 * Builds the filter that tells a stream what to capture, with one static function for each case.
 * Each sets the kind together with the optional that belongs to it, because contentRect() picks an
 * optional by the kind and dereferences it unchecked.
 */
#include "platform/ShareableContent.h"

ContentFilter ContentFilter::display(const ShareableDisplay& display,
                                     std::vector<ShareableApplication> excludedApplications)
{
    ContentFilter filter;
    filter.m_kind = Kind::display;
    filter.m_display = display;
    filter.m_excluded = std::move(excludedApplications);
    return filter;
}

ContentFilter ContentFilter::window(const ShareableWindow& window)
{
    ContentFilter filter;
    filter.m_kind = Kind::window;
    filter.m_window = window;
    return filter;
}

ContentFilter ContentFilter::desktopChoice(const ShareableDesktopChoice& choice)
{
    ContentFilter filter;
    filter.m_kind = Kind::desktopChoice;
    filter.m_desktopChoice = choice;
    return filter;
}

ContentFilter ContentFilter::granted(std::shared_ptr<ScreenCastSession> session, bool window, int width, int height)
{
    // A grant of 1280 by 720 gets the frame 0, 0, 1280, 720 and the ID 0, whether it is a window
    // or a display.
    const ContentRect frame { 0, 0, double(width), double(height) };
    ContentFilter filter = window ? ContentFilter::window({ 0, std::nullopt, std::nullopt, 0, frame, true })
                                  : ContentFilter::display({ 0, double(width), double(height), frame });
    filter.m_session = std::move(session);
    return filter;
}

ContentRect ContentFilter::contentRect() const
{
    if (m_kind == Kind::window)
        return m_window->frame;
    // Must come before the last return, which needs m_display to be set.
    if (m_kind == Kind::desktopChoice)
        return {};
    return m_display->frame;
}
