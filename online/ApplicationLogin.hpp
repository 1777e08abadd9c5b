#pragma once

class AdvertisementManager;

// Reports the device to the maker's service and applies the advertising
// arrangement of the first reply. Public surface used by the shell.
class ApplicationLogin {
public:
    ApplicationLogin();
    virtual ~ApplicationLogin();

    void init(AdvertisementManager* manager);
    // Sends a login request unless one is in flight.
    void login();
};
