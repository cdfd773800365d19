#pragma once

#include "app/HubWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

/** A hub window at 1180 x 780, signed in to a local service with the test data. */
struct SignedInHub : public ::testing::Test
{
    LocalService service;
    HubWindow hub { service.settings() };

    void SetUp() override
    {
        hub.setSize (1180, 780);
        ASSERT_TRUE (signIn (hub));
    }
};
