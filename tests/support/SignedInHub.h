#pragma once

#include "app/HubWindow.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

/** A hub window at 1180 x 780, signed in to a local service with the test data. Pages
    and files it would open are recorded instead. */
struct SignedInHub : public ::testing::Test
{
    RecordingPlatform platform; // first: the window's session is handed the platform
    LocalService service;
    HubWindow hub { service.settings() };

    void SetUp() override
    {
        hub.setSize (1180, 780);
        ASSERT_TRUE (signIn (hub));
    }
};
