/*
 * Stores each switch and gravity value for the getters and passes it on to the host through
 * CommonFunction, which the constructor has prepare the icons first.
 */
#include "online/WebViewIcons.hpp"

#include "online/CommonFunction.hpp"

WebViewIcons::WebViewIcons() {
    CommonFunction::getInstance()->initWebViewIcon();
}

void WebViewIcons::setEnabled(bool flag) {
    m_enabled = flag;
    if (flag)
        CommonFunction::getInstance()->showWebViewIcon();
    else
        CommonFunction::getInstance()->hideWebViewIcon();
}

void WebViewIcons::setGravity(int gravity) {
    m_gravity = gravity;
    CommonFunction::getInstance()->setWebViewGravity(gravity);
}
