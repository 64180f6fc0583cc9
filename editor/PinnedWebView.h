#pragma once

#include "editor/web/WebView.h"

namespace tg
{
/** True when `address` is the resource root itself (with or without its closing "/"),
    or lies under it. The root's "/" takes part in the comparison, so a host name that
    merely starts with ours ("juce://juce.backend.evil/") is outside. */
bool isAddressUnderRoot (const juce::String& address, const juce::String& root);
} // namespace tg

/** The editor's web view: it never leaves the embedded page. Outside links reach the
    user's browser through the page's own message instead. */
class PinnedWebView : public tg::WebView
{
public:
    explicit PinnedWebView (const Options& webViewOptions) : tg::WebView (webViewOptions) {}
    ~PinnedWebView() override = default;

    bool pageAboutToLoad (const juce::String& newURL) override
    {
        return tg::isAddressUnderRoot (newURL, getResourceProviderRoot());
    }
};
