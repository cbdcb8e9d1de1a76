// The stand-in web service itself: what the other tests rely on it to record
// and to answer, checked with JUCE's own streams.

#include "StandInService.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <juce_core/juce_core.h>

namespace
{
// Sends one blocking request and returns the whole body. With post set, the URL's parameters
// travel in a POST body, otherwise in the address of a GET. A failed connection gives a null
// stream and so an empty string, the same as an empty reply; a caller that must tell them apart
// passes status.
juce::String fetch (const juce::URL& url, bool post, int* status = nullptr)
{
    // JUCE writes the status through this pointer, so the variable has to outlive
    // createInputStream; starting at 0 gives callers a defined value if no status arrives.
    int code = 0;
    const auto options = juce::URL::InputStreamOptions (post ? juce::URL::ParameterHandling::inPostData
                                                             : juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (5000)
                             .withStatusCode (&code);
    auto stream = url.createInputStream (options);

    if (status != nullptr)
        *status = code;

    return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
}
} // namespace

TEST (StandInService, RecordsFormsAndMultipartPartsInOrder)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());
    EXPECT_EQ (service.baseAddress(), "http://127.0.0.1:" + std::to_string (service.port()) + "/");
    service.setReply ("/form/", standin::Reply::json (R"({"ok": 1})"));

    const juce::URL base (service.baseAddress());
    // The empty parameter is there on purpose: JUCE sends it as a bare "a" without "=", and it
    // must still count as a field.
    EXPECT_EQ (fetch (base.getChildURL ("form/").withParameter ("b", "2 x").withParameter ("a", ""), true), R"({"ok": 1})");

    const auto upload = testsupport::sandboxFolder().getChildFile ("upload.txt");
    // The content holds line breaks and a line starting with "--", as a multipart delimiter does,
    // so a parser that splits on less than the full boundary would cut the file short.
    ASSERT_TRUE (upload.replaceWithText ("line one\r\n--not a boundary\r\n"));
    // Attaching a file makes JUCE send multipart form data instead of a URL-encoded body, so this
    // request fills parts.
    fetch (base.getChildURL ("form/").withParameter ("z", "last").withParameter ("e", "").withFileToUpload ("file", upload, "text/plain"), true);

    const auto received = service.requestsTo ("/form/");
    // Stops the test here on a wrong count, because the indexing below would run past the end.
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].body, "b=2%20x&a");
    ASSERT_EQ (received[0].formFields.size(), 2u);
    EXPECT_EQ (received[0].formFields[0].name, "b");
    EXPECT_EQ (received[0].formFields[0].value, "2 x");
    EXPECT_EQ (received[0].formFields[1].name, "a");
    EXPECT_EQ (received[0].formFields[1].value, "");

    ASSERT_EQ (received[1].parts.size(), 3u);
    // Three parts but two names: the file part is left out of the form field names.
    EXPECT_EQ (received[1].formFieldNames(), (std::vector<std::string> { "z", "e" }));
    EXPECT_EQ (received[1].formField ("e"), "");
    EXPECT_TRUE (received[1].parts[2].isFile);
    EXPECT_EQ (received[1].parts[2].name, "file");
    EXPECT_EQ (received[1].parts[2].fileName, "upload.txt");
    EXPECT_EQ (received[1].parts[2].contentType, "text/plain");
    EXPECT_EQ (received[1].parts[2].bytes, "line one\r\n--not a boundary\r\n");
}

TEST (StandInService, ServesFilesScriptedStatusesAndRepliesInTurn)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());

    const auto folder = testsupport::sandboxFolder().getChildFile ("served");
    // create() also makes the missing "sub" folder, which must exist before the text is written.
    ASSERT_TRUE (folder.getChildFile ("sub/a b.txt").create());
    ASSERT_TRUE (folder.getChildFile ("sub/a b.txt").replaceWithText ("content"));
    service.serveFolder ("/files/", folder.getFullPathName().toStdString());
    // Replies are used up in order and the last one then repeats: three requests get "1", "2" and
    // "2".
    service.setReplies ("/turns/", { standin::Reply::json ("1"), standin::Reply::json ("2", 503) });

    const juce::URL base (service.baseAddress());
    int status = 0;
    EXPECT_EQ (fetch (juce::URL (service.baseAddress() + "files/sub/a%20b.txt"), false, &status), "content");
    EXPECT_EQ (status, 200);
    // A missing file below a served prefix and a path with no script at all both answer 404.
    fetch (juce::URL (service.baseAddress() + "files/sub/none.txt"), false, &status);
    EXPECT_EQ (status, 404);
    fetch (base.getChildURL ("unscripted"), false, &status);
    EXPECT_EQ (status, 404);

    EXPECT_EQ (fetch (base.getChildURL ("turns/"), true, &status), "1");
    EXPECT_EQ (status, 200);
    EXPECT_EQ (fetch (base.getChildURL ("turns/"), true, &status), "2");
    EXPECT_EQ (status, 503);
    EXPECT_EQ (fetch (base.getChildURL ("turns/"), true, &status), "2");

    // Three GETs and three POSTs; the two answered with 404 are recorded as well.
    EXPECT_EQ (service.requestCount(), 6u);
    EXPECT_EQ (service.requests()[0].method, "GET");
    service.clearRequests();
    EXPECT_EQ (service.requestCount(), 0u);

    service.stop();
    // While running, the service would answer "2" here, so an empty string shows that the
    // connection failed.
    EXPECT_TRUE (fetch (base.getChildURL ("turns/"), true).isEmpty());
}

TEST (StandInService, KeepsAnUnescapedPlusApartFromAnEscapedBlank)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());

    // A client that forgot to escape "+" is caught: its plus is no blank.
    httplib::Client raw ("127.0.0.1", service.port());
    // The body goes out exactly as written, which JUCE's escaping would not allow. No reply is
    // scripted for this path; the assertion needs only an answer, whatever its status.
    ASSERT_TRUE (raw.Post ("/form/?q=1+1", "plus=a+b&blank=a%20b&escaped=a%2Bb&empty=&bare", "application/x-www-form-urlencoded"));

    // JUCE escapes both: a blank as "%20", a plus as "%2B".
    fetch (juce::URL (service.baseAddress() + "form/").withParameter ("text", "1+1 = 2"), true);

    const auto received = service.requestsTo ("/form/");
    ASSERT_EQ (received.size(), 2u);
    EXPECT_EQ (received[0].formField ("plus"), "a+b");
    EXPECT_EQ (received[0].formField ("blank"), "a b");
    EXPECT_EQ (received[0].formField ("escaped"), "a+b");
    // "empty=" and "bare" both count as fields, with or without the equals sign.
    EXPECT_EQ (received[0].formFieldNames(), (std::vector<std::string> { "plus", "blank", "escaped", "empty", "bare" }));
    EXPECT_EQ (received[0].queryFields.at (0).value, "1+1");
    EXPECT_EQ (received[1].body, "text=1%2B1%20%3D%202");
    EXPECT_EQ (received[1].formField ("text"), "1+1 = 2");
}

TEST (StandInService, ScriptsRedirectsHeadersAndClosedConnections)
{
    standin::StandInService service;
    ASSERT_TRUE (service.start());
    service.setReply ("/moved/", standin::Reply::redirect ("/elsewhere/", 307));
    auto closed = standin::Reply::json ("{}");
    closed.closeWithoutAnswer = true;
    service.setReply ("/closed/", closed);

    httplib::Client client ("127.0.0.1", service.port());
    // httplib does not follow redirects by default, so the 307 and its Location header can be seen
    // here.
    const auto moved = client.Get ("/moved/");
    ASSERT_TRUE (moved);
    EXPECT_EQ (moved->status, 307);
    EXPECT_EQ (moved->get_header_value ("Location"), "/elsewhere/");

    EXPECT_FALSE (client.Get ("/closed/")) << "no answer at all";
    // The request is recorded even though it gets no answer, and a resend by the client would show
    // as a second one.
    EXPECT_EQ (service.requestCountTo ("/closed/"), 1u);
}
