// The service's replies: sign-in, catalogue and news, and the news cards' actions.
// One target; the first byte picks the parser.

#include "FuzzSupport.h"

#include "catalogue/Catalogue.h"
#include "news/NewsFeed.h"
#include "service/SignIn.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto text = textOf (data + 1, size - 1);
    switch (data[0] % 3)
    {
    case 0:
    {
        const auto reply = parseSignInReply (text);
        if (reply.ok == reply.token.isEmpty() || reply.ok == reply.error.isEmpty())
            std::abort(); // signed in means a token and no error; failed means an error text
        break;
    }
    case 1:
    {
        const auto reply = parseCatalogueReply (text);
        for (auto* list : { &reply.plugins, &reply.software })
            for (auto& item : *list)
                if (! isUsableProductId (item.id))
                    std::abort(); // every id must be usable as one file-name component
        const auto rows = buildDisplayList (reply.software, reply.plugins);
        if (rows.size() !=
            reply.software.size() + reply.plugins.size() + (reply.software.empty() ? 0 : 1) + (reply.plugins.empty() ? 0 : 1))
            std::abort();
        break;
    }
    default:
    {
        const auto news = readNewsReply (text);
        if (news)
            for (auto& item : *news)
                parseNewsAction (item.action);
        parseNewsAction (text);
        break;
    }
    }
    return 0;
}
