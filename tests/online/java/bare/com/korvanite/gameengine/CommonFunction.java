package com.korvanite.gameengine;

/** A host application that offers none of the bridge's methods. */
public class CommonFunction {
}
