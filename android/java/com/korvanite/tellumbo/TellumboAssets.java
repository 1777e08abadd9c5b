package com.korvanite.tellumbo;

/**
 * The package's assets as the game reads them ("hd/sounds/S232-03.mp3"): on a
 * phone, through the asset manager. Called from any thread of the game.
 */
public interface TellumboAssets {
    /** Whether the package has an asset of that name. */
    boolean has(String name);

    /** Its bytes, or null when there is none or it cannot be read. */
    byte[] read(String name);
}
