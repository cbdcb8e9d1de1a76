#pragma once

// The stand-in web service for tests of the browser's views, which all use
// the media library's web client.

#include "TestSupport.h"
#include "WebServiceFixture.h"
#include "shared/LibraryManager.h"

#include <memory>

/** The media library's web client, shared by the browser's views. */
inline API_Adaptor& libraryClient()
{
    return MySharedData::getInstance()->getLibraryManager()->api;
}

/** Holds the shared object for the whole test (the library client is a
    member of it, and it goes as soon as nobody holds it), answers every path
    with an empty JSON object unless told otherwise, and leaves the client
    idle with an empty query at both ends, so that no request of one test is
    answered in the next. */
class LibraryClientFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        shared = MySharedData::getInstance();
        service.setDefaultReply (standin::Reply::json ("{}"));
        idle();
        libraryClient().currentQuery = {};
    }

    void TearDown() override
    {
        idle();
        libraryClient().currentQuery = {};
        shared.reset();
        WebServiceFixture::TearDown();
    }

    /** Waits until the client sends nothing and downloads nothing. */
    static void idle()
    {
        testsupport::pumpUntil ([]
                                { return ! libraryClient().isThreadRunning() && ! libraryClient().isDownloading ({}); },
                                10000);
    }

    std::shared_ptr<MySharedData> shared;
};
