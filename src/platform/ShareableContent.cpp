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

ContentRect ContentFilter::contentRect() const
{
    if (m_kind == Kind::window)
        return m_window->frame;
    return m_display->frame;
}
