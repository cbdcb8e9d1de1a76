#pragma once

// The stand-in service for a test of the account's panels, which starts and
// ends logged out with no notification showing.

#include "NotificationWindows.h"
#include "WebServiceFixture.h"
#include "editor/StyleSheet.h"

class AccountFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        ensureStyleSheetIsDefault();
        shared->clearUserData();
        notificationwindows::closeAll();
    }

    void TearDown() override
    {
        shared->clearUserData();
        notificationwindows::closeAll();
        WebServiceFixture::TearDown();
    }

    std::shared_ptr<MySharedData> shared = MySharedData::getInstance();
};
